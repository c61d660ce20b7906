#include "framework/DialogUnits.h"

#include "platform/FontPreference.h"
#include "platform/StartupCache.h"

#include <QCryptographicHash>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

namespace fw {

namespace {

// Rounds a * b / c to the nearest integer, as dialog templates are converted.
int scale(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    return static_cast<int>((product >= 0 ? product + c / 2 : product - c / 2) / c);
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    m_baseHeight = metrics.height();

    // Measuring the letters shapes all 52 of them at every start, for a
    // width that changes only with the face, its pixel size, the screen's
    // platform or the installed fonts and their configuration.
    const QString description = font.toString();
    const QFontInfo face(font);
    const QByteArray key = platform::fontCacheKey() + QGuiApplication::platformName().toUtf8() + '\n'
        + description.toUtf8() + '\n' + face.family().toUtf8() + '\n' + face.styleName().toUtf8() + '\n'
        + QByteArray::number(face.pixelSize()) + ' ' + QByteArray::number(m_baseHeight) + ' ' + QT_VERSION_STR;
    const QByteArray name = "dialog-units/"
        + QCryptographicHash::hash(description.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    if (const std::optional<QByteArray> cached = platform::cachedValue(name, key)) {
        bool ok = false;
        m_baseWidth = cached->toInt(&ok);
        if (ok && m_baseWidth > 0)
            return;
    }
    // The average over the Latin letters, as the dialog manager measures it.
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    m_baseWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    platform::storeCachedValue(name, key, QByteArray::number(m_baseWidth));
}

int DialogUnits::x(int units) const
{
    return scale(units, m_baseWidth, 4);
}

int DialogUnits::y(int units) const
{
    return scale(units, m_baseHeight, 8);
}

QRect DialogUnits::rect(int x, int y, int width, int height) const
{
    return QRect(this->x(x), this->y(y), this->x(width), this->y(height));
}

QSize DialogUnits::size(int width, int height) const
{
    return QSize(x(width), y(height));
}

} // namespace fw
