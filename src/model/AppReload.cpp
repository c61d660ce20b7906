#include "model/AppReload.h"

#include "model/WebApp.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appreload {

namespace {

QString webInf(const CWebApp &app)
{
    return app.GetJspDir() + QStringLiteral("/WEB-INF");
}

} // namespace

bool readAtStart(const CWebApp &app, const QString &target)
{
    const QString clean = QDir::cleanPath(target);
    const QString classes = QDir::cleanPath(app.GetClassesDir()) + QLatin1Char('/');
    const QString lib = QDir::cleanPath(app.GetLibDir()) + QLatin1Char('/');
    const QString inf = QDir::cleanPath(webInf(app)) + QLatin1Char('/');
    if (clean.startsWith(classes))
        return clean.endsWith(QLatin1String(".class"));
    if (clean.startsWith(lib))
        return clean.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive) && !clean.mid(lib.size()).contains(QLatin1Char('/'));
    if (clean.startsWith(inf))
        return clean == inf + QLatin1String("web.xml") || clean.endsWith(QLatin1String(".tld"), Qt::CaseInsensitive);
    return false;
}

QString markerPath(const CWebApp &app)
{
    return webInf(app) + QLatin1Char('/') + QLatin1String(kMarkerName);
}

bool requestReload(const CWebApp &app)
{
    const QByteArray path = QFile::encodeName(markerPath(app));
    // Never through a link: the marker is ours, in a folder the user fills.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    if (ok)
        ok = ::futimens(fd, nullptr) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

} // namespace appreload
