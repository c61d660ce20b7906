#include "app/ClassObject.h"

#include "framework/Application.h"
#include "framework/SingleDocTemplate.h"
#include "ibrewdeckadaptor.h"
#include "model/BrewdeckDoc.h"
#include "platform/Descriptor.h"
#include "platform/SafePath.h"
#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

ClassObject::ClassObject(const QDBusConnection &bus, const QString &busName, fw::SingleDocTemplate *docTemplate)
    : m_bus(bus), m_busName(busName), m_template(docTemplate)
{
    // A bus that goes away takes every client with it; an instance without a
    // document would otherwise wait for ever for a client that cannot come.
    platform::watchBusLoss(m_bus, this, [this] {
        if (m_document)
            release();
        else
            QCoreApplication::quit();
    });
}

ClassObject::~ClassObject()
{
    if (m_slot >= 0)
        ::close(m_slot);
}

QString ClassObject::documentPath()
{
    return QStringLiteral("/Document");
}

namespace {

const QString kUsedError = QStringLiteral("Brewdeck.ClassObject.Error.Used");
const QString kTooManyError = QStringLiteral("Brewdeck.ClassObject.Error.TooMany");

// The folder of this user's slot files: "brewdeck" in the runtime folder,
// which Qt makes sure is the user's own and private; empty when it is not
// a private folder of this user.
QByteArray slotFolder()
{
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtimeDir.startsWith(QLatin1Char('/')))
        return {};
    // Made without following a link, the user's own and private, or not used.
    const platform::Descriptor folder(platform::openPrivateFolder(runtimeDir, QStringLiteral("brewdeck")));
    if (folder.get() < 0)
        return {};
    return QFile::encodeName(runtimeDir + QStringLiteral("/brewdeck"));
}

// A unique bus name as the bus hands them out: ":" and dot-separated
// elements of letters, digits, "_" and "-".
bool isUniqueName(const QString &name)
{
    if (name.size() < 4 || name.size() > 255 || !name.startsWith(QLatin1Char(':')) || !name.contains(QLatin1Char('.')))
        return false;
    QChar previous = name.at(0);
    for (qsizetype i = 1; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool element = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (!element && !(c == QLatin1Char('.') && previous != QLatin1Char('.') && previous != QLatin1Char(':')))
            return false;
        previous = c;
    }
    return previous != QLatin1Char('.');
}

// A fresh instance starts within this; and tries of the next instances, each
// of which can only have been taken by another client meanwhile.
constexpr int kHandOnTimeout = 120000;
constexpr int kHandOnTries = 200;

} // namespace

QDBusObjectPath ClassObject::CreateInstance(QString &owner)
{
    if (!m_used)
        return makeDocument(message().service(), owner);
    setDelayedReply(true);
    handOn(message(), message().service(), kHandOnTries);
    return {};
}

QDBusObjectPath ClassObject::CreateInstanceFor(const QString &client, QString &owner)
{
    if (m_used) {
        sendErrorReply(kUsedError, QStringLiteral("This instance already serves its one client."));
        return {};
    }
    // The instance lives until its client leaves the bus: a well-known name
    // may never leave, and a unique name that has left never comes back.
    if (!isUniqueName(client)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("The client is not a unique bus name."));
        return {};
    }
    QDBusConnectionInterface *daemon = m_bus.interface();
    const QDBusReply<QString> current = daemon ? daemon->serviceOwner(client) : QDBusReply<QString>();
    if (!current.isValid() || current.value() != client) {
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                       QStringLiteral("The client is not on the bus."));
        return {};
    }
    return makeDocument(current.value(), owner);
}

void ClassObject::handOn(const QDBusMessage &request, const QString &client, int tries)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_busName, QStringLiteral("/"),
                                                       QStringLiteral("Brewdeck.ClassObject"),
                                                       QStringLiteral("CreateInstanceFor"));
    call << client;
    ++m_handingOn;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kHandOnTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, client, tries](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusMessage answer = finished->reply();
                --m_handingOn;
                // Taken by another client in the meantime: the next one.
                if (answer.type() == QDBusMessage::ErrorMessage && answer.errorName() == kUsedError && tries > 1) {
                    handOn(request, client, tries - 1);
                    return;
                }
                m_bus.send(answer.type() == QDBusMessage::ReplyMessage
                               ? request.createReply(answer.arguments())
                               : request.createErrorReply(answer.errorName(), answer.errorMessage()));
                if (m_handingOn == 0 && m_releasePending)
                    release();
            });
}

bool ClassObject::takeSlot()
{
    if (m_slot >= 0)
        return true;
    const QByteArray folder = slotFolder();
    if (folder.isEmpty()) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("The instances of this user cannot be counted."));
        return false;
    }
    for (int i = 0; i < kMaxInstances; ++i) {
        const QByteArray name = folder + "/automation-" + QByteArray::number(i);
        int fd = -1;
        do {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_slot = fd;
            return true;
        }
        ::close(fd);
    }
    sendErrorReply(kTooManyError, QStringLiteral("This user already has %1 Brewdeck automation instances; "
                                                 "one must end before another can start.")
                                      .arg(kMaxInstances));
    return false;
}

QDBusObjectPath ClassObject::makeDocument(const QString &client, QString &owner)
{
    fw::Application *app = fw::Application::current();
    if (!app || !m_template) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("The document class is not available."));
        return {};
    }
    if (!takeSlot())
        return {};

    // Making the document must not hand the program to the user.
    const bool userControl = app->userControl();
    auto *document = qobject_cast<CBrewdeckDoc *>(m_template->openDocumentFile(QString(), false));
    app->setUserControl(userControl);
    if (!document) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("The document could not be made."));
        return {};
    }
    document->setModifiedFlag(true);

    new IBrewdeckAdaptor(document);
    if (!m_bus.registerObject(documentPath(), document, QDBusConnection::ExportAdaptors)) {
        document->onCloseDocument();
        sendErrorReply(QDBusError::Failed, QStringLiteral("The document could not be offered on the bus."));
        return {};
    }
    m_used = true;
    m_document = document;
    platform::watchBusClient(m_bus, client, this, [this] { release(); });

    // Given up before the reply goes out, so that the client's next request
    // for the name already starts another instance.
    platform::releaseBusName(m_bus, m_busName);
    owner = m_bus.baseService();
    return QDBusObjectPath(documentPath());
}

void ClassObject::release()
{
    // Requests still being handed on keep the instance until they are answered.
    if (m_handingOn > 0) {
        m_releasePending = true;
        return;
    }
    m_releasePending = false;
    if (m_document)
        m_document->onCloseDocument();
}
