#include "app/AutomationServer.h"

#include "app/ClassObject.h"
#include "app/DesktopFiles.h"
#include "classobjectadaptor.h"
#include "framework/SingleDocTemplate.h"
#include "platform/DesktopRegistration.h"
#include "platform/SessionBus.h"
#include "platform/XdgDirs.h"

#include <QCoreApplication>
#include <QDBusConnection>

AutomationServer::AutomationServer() = default;

AutomationServer::~AutomationServer()
{
    // Bus objects cannot outlive the Qt application; the event loop's end
    // normally withdrew them already.
    if (QCoreApplication::instance())
        revoke();
    else
        static_cast<void>(m_classObject.release());
}

void AutomationServer::connectTemplate(const QUuid &clsid, fw::SingleDocTemplate *docTemplate)
{
    m_clsid = clsid;
    m_template = docTemplate;
}

QString AutomationServer::busName() const
{
    return m_template ? m_template->documentType().regFileTypeId : QString();
}

QString AutomationServer::activationFilePath() const
{
    return platform::xdgDataHome() + QLatin1Char('/') + shellreg::activationFileOf(busName());
}

platform::FileUpdate AutomationServer::updateRegistry(const QString &executable)
{
    const QByteArray content = shellreg::activationFile(busName(), executable, shellreg::registrationMarker());
    if (content.isEmpty())
        return platform::FileUpdate::Failed;
    return platform::writeOwnFile(activationFilePath(), content, shellreg::carriesMarker);
}

bool AutomationServer::unregister()
{
    if (busName().isEmpty())
        return false;
    return platform::removeFileIf(activationFilePath(), shellreg::carriesMarker);
}

bool AutomationServer::registerRunning()
{
    if (m_classObject)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    m_classObject = std::make_unique<ClassObject>(bus, busName(), m_template);
    new ClassObjectAdaptor(m_classObject.get());
    bus.registerObject(QStringLiteral("/"), m_classObject.get(), QDBusConnection::ExportAdaptors);
    // Another instance may hold the name while it waits for its client; this
    // one then waits in line and serves the client after.
    platform::claimBusName(bus, busName());
    // The bus objects go while the Qt application still exists.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_classObject.get(),
                     [this] { revoke(); });
    return true;
}

void AutomationServer::revoke()
{
    if (!m_classObject)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QStringLiteral("/"));
    platform::releaseBusName(bus, busName());
    m_classObject.reset();
}
