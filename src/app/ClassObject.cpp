#include "app/ClassObject.h"

#include "framework/Application.h"
#include "framework/DocTemplate.h"
#include "ibrewdeckadaptor.h"
#include "model/BrewdeckDoc.h"
#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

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

ClassObject::~ClassObject() = default;

QString ClassObject::documentPath()
{
    return QStringLiteral("/Document");
}

namespace {

const QString kUsedError = QStringLiteral("Brewdeck.ClassObject.Error.Used");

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
    return makeDocument(client, owner);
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

QDBusObjectPath ClassObject::makeDocument(const QString &client, QString &owner)
{
    fw::Application *app = fw::Application::current();
    if (!app || !m_template) {
        sendErrorReply(QDBusError::Failed, QStringLiteral("The document class is not available."));
        return {};
    }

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
