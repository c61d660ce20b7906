/*
 * Runs the program's automation activation against a private session bus, checking how instances
 * are made, handed on, bounded and ended. Each test opens Client objects, each with its own named
 * connection, and sends CreateInstance or the bus's StartServiceByName. instanceOf turns a reply
 * into an Instance and records its pid in m_instances. verifyEnds polls the bus and the process
 * table until both show the instance gone. cleanup sends SIGTERM to any recorded pid still
 * running, so one failing test does not leave processes that throw off the next one's counts.
 */
#include "BlockingRefreshTools.h"
#include "ProgramUnderX.h"
#include "TestSupport.h"
#include "platform/ProcessTable.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kBusName = QStringLiteral("Brewdeck.Document");
const QString kClassInterface = QStringLiteral("Brewdeck.ClassObject");
const QString kDocumentInterface = QStringLiteral("Brewdeck.IBrewdeck");
// Matched as a substring of the message box's text.
const QString kOleFailed = QStringLiteral("OLE 初始化失败。请确保 OLE 库是正确的版本。");

QString underTest()
{
    // Compared with /proc/<pid>/exe link targets, so only an exact path match counts as the
    // program.
    return qEnvironmentVariable("BREWDECK_UNDER_TEST");
}

QString dataFile(const QString &relative)
{
    // Where registration wrote the activation, interface, desktop and MIME files that the tests
    // read.
    return qEnvironmentVariable("XDG_DATA_HOME") + QLatin1Char('/') + relative;
}

// The suite's own view of the bus, for questions about names and processes.
QDBusConnectionInterface *daemon()
{
    return QDBusConnection::sessionBus().interface();
}

bool processEnded(qint64 pid)
{
    // A process that has ended but is not reaped yet is a zombie.
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    const platform::ProcessInfo *process = snapshot.find(pid);
    // A pid missing from the snapshot and a process not running both count as ended.
    return !process || !process->isRunning();
}

QStringList visibleWindowsOf(qint64 pid)
{
    QString windows;
    // Without --all, xdotool lists windows that meet any one condition.
    testsupport::xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")},
                         &windows);
    // xdotool prints one window id per line, so no windows gives an empty list. The name pattern
    // "." matches any window with a non-empty name.
    return windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One client of the bus: a connection of its own, so that it can leave.
class Client
{
public:
    // Each client gets a connection of its own under its own name, so the bus sees it as a
    // separate peer with its own unique name. Two clients with one name would share one
    // connection.
    explicit Client(const QString &name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
    }
    ~Client() { leave(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool isConnected() const { return m_bus && m_bus->isConnected(); }
    // The bus-given name, which starts with ':', or empty after leave.
    QString uniqueName() const { return m_bus ? m_bus->baseService() : QString(); }

    QDBusMessage call(const QString &service, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        // Blocks for up to 60 seconds. After leave, it returns a default message, whose type is
        // not a reply.
        return m_bus ? m_bus->call(message, QDBus::Block, 60000) : QDBusMessage();
    }

    QDBusMessage createInstance(const QString &service = kBusName)
    {
        return call(service, QStringLiteral("/"), kClassInterface, QStringLiteral("CreateInstance"));
    }

    QDBusMessage createInstanceFor(const QString &client)
    {
        // Passes the named client as the only argument, for the instance to be made for.
        return call(kBusName, QStringLiteral("/"), kClassInterface, QStringLiteral("CreateInstanceFor"), {client});
    }

    // The same request without waiting for the answer.
    QDBusPendingCall createInstanceAsync()
    {
        // Many clients' calls go out together and are waited on afterwards, so the program meets
        // them at the same moment.
        return m_bus->asyncCall(QDBusMessage::createMethodCall(kBusName, QStringLiteral("/"), kClassInterface,
                                                               QStringLiteral("CreateInstance")),
                                60000);
    }

    // Closing the connection is the client's final release. The connection
    // closes once no handle to it is left, this one included.
    void leave()
    {
        // Calling this again does nothing, since m_bus is empty after the first call. The
        // destructor calls it too.
        if (m_bus) {
            m_bus.reset();
            QDBusConnection::disconnectFromBus(m_name);
        }
    }

private:
    QString m_name;
    std::optional<QDBusConnection> m_bus;
};

// The running processes of the executable under test.
QList<qint64> runningInstances()
{
    QList<qint64> pids;
    const platform::ProcessSnapshot snapshot = platform::ProcessSnapshot::take();
    for (const platform::ProcessInfo &process : snapshot.processes()) {
        // The program's own link tells what it runs, whatever its arguments say.
        if (process.isRunning()
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(process.pid)).symLinkTarget() == underTest())
            pids << process.pid;
    }
    return pids;
}

// pid stays 0 when the call failed, which the tests check with pid > 0.
struct Instance
{
    QString uniqueName;
    qint64 pid = 0;
};

} // namespace

// Automation clients of "Brewdeck.Document" on a private session bus that
// starts the real executable from the activation file that "-Register" wrote.
class TestActivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void eachClientGetsItsOwnHiddenInstance();
    void manyClientsAtOnceEachGetTheirOwnInstance();
    void documentOffersAnEmptyInterface();
    void callsThroughTheDocumentFail_data();
    void callsThroughTheDocumentFail();
    void instanceWithoutClientKeepsServing();
    void createInstanceForTakesOnlyAClientOnTheBus_data();
    void createInstanceForTakesOnlyAClientOnTheBus();
    void instancesOfOneUserAreBounded();
    void automationRunWinsOverUnregister();
    void automationRunWithoutBusReportsAndFails_data();
    void automationRunWithoutBusReportsAndFails();
    void activationDoesNotWaitForTheDesktopDatabases();

private:
    // The instance that answered a CreateInstance; fails the test when the
    // call did not succeed.
    Instance instanceOf(const QDBusMessage &reply);
    void verifyEnds(const Instance &instance);

    // Every pid seen in a reply or started here, kept for cleanup.
    QSet<qint64> m_instances;
};

void TestActivation::initTestCase()
{
    // Visible windows are checked with xdotool, which needs an X display.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "these checks need an X server (run under xvfb-run)");
    QVERIFY2(QFileInfo(underTest()).isExecutable(), "run through run-on-private-bus.sh");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    // The bus is to start the program that registered itself, and nothing
    // else is to hold the name yet.
    const QString activation =
        QString::fromUtf8(testsupport::readFile(dataFile(QStringLiteral("dbus-1/services/Brewdeck.Document.service"))));
    // The activation file must carry the bus name on a line of its own, and a line ending in "
    // -Embedding".
    QVERIFY2(activation.contains(QStringLiteral("Name=Brewdeck.Document\n")), qPrintable(activation));
    QVERIFY2(activation.contains(QStringLiteral(" -Embedding\n")), qPrintable(activation));
    // With no owner yet, the first CreateInstance has to go through activation.
    QVERIFY(!daemon()->isServiceRegistered(kBusName).value());
}

void TestActivation::cleanup()
{
    // Whatever a failed test left running goes by its process id.
    for (qint64 pid : std::as_const(m_instances)) {
        // Only pids still running get SIGTERM. The set is cleared so the next test starts with
        // none.
        if (!processEnded(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    m_instances.clear();
}

Instance TestActivation::instanceOf(const QDBusMessage &reply)
{
    Instance instance;
    // A failed call leaves pid at 0, so the caller's pid check fails.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning("CreateInstance failed: %s %s", qPrintable(reply.errorName()), qPrintable(reply.errorMessage()));
        return instance;
    }
    // The instance that holds the document names itself; the one that
    // answered may have handed the request on.
    instance.uniqueName = reply.arguments().value(1).toString();
    // The bus gives the pid for that unique name. A value of 0 or less is not recorded.
    instance.pid = daemon()->servicePid(instance.uniqueName).value();
    if (instance.pid > 0)
        m_instances.insert(instance.pid);
    return instance;
}

void TestActivation::verifyEnds(const Instance &instance)
{
    // Polls every 50 ms for up to 30 seconds until the name is off the bus and the process has
    // ended. The checks after the loop tell which of the two did not happen.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()
           && (daemon()->isServiceRegistered(instance.uniqueName).value() || !processEnded(instance.pid)))
        QTest::qWait(50);
    QVERIFY2(!daemon()->isServiceRegistered(instance.uniqueName).value(), "the instance is still on the bus");
    QVERIFY2(processEnded(instance.pid), "the instance's process is still running");
}

void TestActivation::eachClientGetsItsOwnHiddenInstance()
{
    Client first(QStringLiteral("first client"));
    Client second(QStringLiteral("second client"));
    QVERIFY(first.isConnected() && second.isConnected());

    const QDBusMessage firstReply = first.createInstance();
    const Instance one = instanceOf(firstReply);
    QVERIFY(one.pid > 0);
    QCOMPARE(firstReply.arguments().value(0).value<QDBusObjectPath>().path(), QStringLiteral("/Document"));
    const QDBusMessage secondReply = second.createInstance();
    const Instance two = instanceOf(secondReply);
    QVERIFY(two.pid > 0);
    // A second client gets a separate process, not a second document in the first one.
    QVERIFY(one.pid != two.pid);

    for (const Instance &instance : {one, two}) {
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(instance.pid)).symLinkTarget(), underTest());
        // Hidden means xdotool finds no visible window of that pid.
        QCOMPARE(visibleWindowsOf(instance.pid), QStringList());
    }

    // Single use: asked again at its own name, a taken instance makes no
    // second document but hands the request on to a fresh instance.
    Client third(QStringLiteral("third client"));
    const Instance three = instanceOf(third.createInstance(two.uniqueName));
    QVERIFY(three.pid > 0);
    QVERIFY(three.pid != one.pid && three.pid != two.pid);
    third.leave();
    verifyEnds(three);

    // Each instance lives exactly as long as its client holds on.
    first.leave();
    verifyEnds(one);
    // The second client still holds on, so its instance stays on the bus and running.
    QVERIFY(daemon()->isServiceRegistered(two.uniqueName).value());
    QVERIFY(!processEnded(two.pid));
    second.leave();
    verifyEnds(two);
}

// Twenty clients ask at the same moment: each gets an instance of its own at
// its first call, and each instance ends when its own client leaves.
void TestActivation::manyClientsAtOnceEachGetTheirOwnInstance()
{
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Client>(QStringLiteral("client %1").arg(i)));
        QVERIFY(clients.back()->isConnected());
    }
    // Every call is sent before any is waited on.
    for (const auto &client : clients)
        calls.push_back(client->createInstanceAsync());

    std::vector<Instance> instances;
    QSet<qint64> pids;
    for (QDBusPendingCall &call : calls) {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorName() + QLatin1Char(' ') + reply.errorMessage()));
        const Instance instance = instanceOf(reply);
        QVERIFY(instance.pid > 0);
        instances.push_back(instance);
        pids.insert(instance.pid);
    }
    // Twenty distinct pids mean no two clients share an instance.
    QCOMPARE(pids.size(), kClients);

    // Half leave: exactly their instances end, even one that handed others on.
    for (int i = 0; i < kClients; i += 2)
        clients[size_t(i)]->leave();
    for (int i = 0; i < kClients; i += 2)
        verifyEnds(instances[size_t(i)]);
    for (int i = 1; i < kClients; i += 2) {
        QVERIFY(daemon()->isServiceRegistered(instances[size_t(i)].uniqueName).value());
        QVERIFY(!processEnded(instances[size_t(i)].pid));
    }
    for (int i = 1; i < kClients; i += 2)
        clients[size_t(i)]->leave();
    for (int i = 1; i < kClients; i += 2)
        verifyEnds(instances[size_t(i)]);
}

void TestActivation::documentOffersAnEmptyInterface()
{
    Client client(QStringLiteral("introspecting client"));
    const QDBusMessage reply = client.createInstance();
    const Instance instance = instanceOf(reply);
    QVERIFY(instance.pid > 0);

    const QDBusMessage introspection = client.call(instance.uniqueName, QStringLiteral("/Document"),
                                                   QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                   QStringLiteral("Introspect"));
    QCOMPARE(introspection.type(), QDBusMessage::ReplyMessage);
    QXmlStreamReader xml(introspection.arguments().value(0).toString());
    bool found = false;
    QStringList members;
    QStringList annotations;
    int depth = 0;
    // depth counts open elements. interfaceDepth is the depth of the IBrewdeck interface while
    // inside it and -1 otherwise, so only its direct children are recorded.
    int interfaceDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("interface")
                && xml.attributes().value(QLatin1String("name")) == kDocumentInterface) {
                found = true;
                interfaceDepth = depth;
            } else if (interfaceDepth > 0 && depth == interfaceDepth + 1) {
                if (xml.name() == QLatin1String("annotation"))
                    annotations << xml.attributes().value(QLatin1String("value")).toString();
                else
                    members << xml.name().toString();
            }
        } else if (xml.isEndElement()) {
            if (depth == interfaceDepth)
                interfaceDepth = -1;
            --depth;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(found, "the document does not offer Brewdeck.IBrewdeck");
    // The interface has no methods, properties or signals.
    QCOMPARE(members, QStringList());
    QVERIFY(annotations.contains(QStringLiteral("{4D35AF0C-EC6E-4031-9D54-4F6C61CEB3B7}")));
    QCOMPARE(visibleWindowsOf(instance.pid), QStringList());
    client.leave();
    verifyEnds(instance);
}

void TestActivation::callsThroughTheDocumentFail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");

    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    QTest::newRow("a method of IBrewdeck") << QStringLiteral("/Document") << kDocumentInterface
                                           << QStringLiteral("Quit") << QVariantList{};
    QTest::newRow("reading a property") << QStringLiteral("/Document") << properties << QStringLiteral("Get")
                                        << QVariantList{kDocumentInterface, QStringLiteral("Name")};
    QTest::newRow("setting a property")
        << QStringLiteral("/Document") << properties << QStringLiteral("Set")
        << QVariantList{kDocumentInterface, QStringLiteral("Name"), QVariant::fromValue(QDBusVariant(1))};
}

void TestActivation::callsThroughTheDocumentFail()
{
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);

    Client client(QStringLiteral("calling client"));
    const Instance instance = instanceOf(client.createInstance());
    QVERIFY(instance.pid > 0);
    const QDBusMessage reply = client.call(instance.uniqueName, path, interface, method, arguments);
    // Every row must get an error reply, whether it calls a method or reads or writes a property.
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // The failed call neither ended the instance nor made a window.
    QVERIFY(daemon()->isServiceRegistered(instance.uniqueName).value());
    QCOMPARE(visibleWindowsOf(instance.pid), QStringList());
    client.leave();
    verifyEnds(instance);
}

void TestActivation::instanceWithoutClientKeepsServing()
{
    auto starter = std::make_unique<Client>(QStringLiteral("starting client"));
    // Asks the bus to activate the name without calling anything on it, with flags 0.
    const QDBusMessage started = starter->call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("StartServiceByName"), {kBusName, 0u});
    QCOMPARE(started.type(), QDBusMessage::ReplyMessage);
    const QString owner = daemon()->serviceOwner(kBusName).value();
    QVERIFY(!owner.isEmpty());
    const qint64 pid = daemon()->servicePid(owner).value();
    m_instances.insert(pid);
    // The client that only started it leaves without making anything.
    starter.reset();

    Client later(QStringLiteral("later client"));
    const Instance instance = instanceOf(later.createInstance());
    // The instance started with no client is the one that serves the later request: same pid, same
    // unique name.
    QCOMPARE(instance.pid, pid);
    QCOMPARE(instance.uniqueName, owner);
    later.leave();
    verifyEnds(instance);
}

void TestActivation::createInstanceForTakesOnlyAClientOnTheBus_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("accepted");
    // Names that never leave the bus, or have left it for good: an instance
    // made for one would never end.
    QTest::newRow("the bus itself") << QStringLiteral("org.freedesktop.DBus") << false;
    QTest::newRow("the class's own name") << kBusName << false;
    QTest::newRow("a client that has left") << QStringLiteral("left") << false;
    QTest::newRow("no unique name") << QStringLiteral("::1..2") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("the caller itself") << QStringLiteral("self") << true;
}

void TestActivation::createInstanceForTakesOnlyAClientOnTheBus()
{
    QFETCH(QString, client);
    QFETCH(bool, accepted);
    Client caller(QStringLiteral("caller for a client"));
    QVERIFY(caller.isConnected());
    // The rows "left" and "self" name cases that are turned into real unique names here.
    if (client == QLatin1String("left")) {
        Client gone(QStringLiteral("client that leaves"));
        client = gone.uniqueName();
        QVERIFY(client.startsWith(QLatin1Char(':')));
        gone.leave();
        // Waits until the bus has dropped the name, so the argument names a client that is truly
        // gone.
        QTRY_VERIFY_WITH_TIMEOUT(!daemon()->isServiceRegistered(client).value(), 30000);
    } else if (client == QLatin1String("self")) {
        client = caller.uniqueName();
    }
    const QDBusMessage started =
        caller.call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"), {kBusName, 0u});
    QCOMPARE(started.type(), QDBusMessage::ReplyMessage);
    // The pid of the instance now holding the class's name, the one the requests below reach.
    const qint64 serving = daemon()->servicePid(daemon()->serviceOwner(kBusName).value()).value();
    QVERIFY(serving > 0);
    m_instances.insert(serving);

    if (accepted) {
        const Instance instance = instanceOf(caller.createInstanceFor(client));
        QCOMPARE(instance.pid, serving);
        caller.leave();
        verifyEnds(instance);
        return;
    }
    // Asked again and again, the instance refuses each time and stays free;
    // nothing else starts.
    for (int i = 0; i < 11; ++i) {
        const QDBusMessage reply = caller.createInstanceFor(client);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }
    QCOMPARE(daemon()->servicePid(daemon()->serviceOwner(kBusName).value()).value(), serving);
    // The same instance still holds the name, and no other process of the program was started by
    // the refusals.
    QCOMPARE(runningInstances(), QList<qint64>{serving});
    // After the refusals, the same instance still accepts a plain request, so refusing left it
    // free.
    const Instance instance = instanceOf(caller.createInstance());
    QCOMPARE(instance.pid, serving);
    caller.leave();
    verifyEnds(instance);
    // Once its client leaves, no process of the program is left.
    QCOMPARE(runningInstances(), QList<qint64>());
}

// The most instances one user may have serving at once, each for a client
// that stays: one more is refused with an automation error, and a place
// comes free as soon as a client leaves.
void TestActivation::instancesOfOneUserAreBounded()
{
    constexpr int kLimit = 32;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < kLimit; ++i) {
        clients.push_back(std::make_unique<Client>(QStringLiteral("bounded client %1").arg(i)));
        QVERIFY(clients.back()->isConnected());
    }
    for (const auto &client : clients)
        calls.push_back(client->createInstanceAsync());
    std::vector<Instance> instances;
    QSet<qint64> pids;
    for (QDBusPendingCall &call : calls) {
        call.waitForFinished();
        const Instance instance = instanceOf(call.reply());
        QVERIFY(instance.pid > 0);
        instances.push_back(instance);
        pids.insert(instance.pid);
    }
    QCOMPARE(pids.size(), kLimit);

    // One more, and again and again: refused each time, by one instance
    // that waits for a place and no more.
    Client extra(QStringLiteral("client beyond the bound"));
    // Five refusals, each with the TooMany error name.
    for (int i = 0; i < 5; ++i) {
        const QDBusMessage refused = extra.createInstance();
        QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(refused.errorName(), QStringLiteral("Brewdeck.ClassObject.Error.TooMany"));
    }
    // Every running pid is recorded, the waiting one included, so cleanup reaches it if a check
    // fails.
    const QList<qint64> running = runningInstances();
    for (qint64 pid : running)
        m_instances.insert(pid);
    // 32 serving processes plus one more, not one more per refusal.
    QCOMPARE(running.size(), kLimit + 1);

    // Callers that leave make room: their instances end and the next
    // request is served.
    for (int i = 0; i < kLimit; i += 4)
        clients[size_t(i)]->leave();
    for (int i = 0; i < kLimit; i += 4)
        verifyEnds(instances[size_t(i)]);
    const Instance served = instanceOf(extra.createInstance());
    QVERIFY(served.pid > 0);
    // The extra client is served by a pid none of the first 32 had.
    QVERIFY(!pids.contains(served.pid));

    extra.leave();
    verifyEnds(served);
    for (int i = 0; i < kLimit; ++i)
        clients[size_t(i)]->leave();
    for (int i = 0; i < kLimit; ++i)
        verifyEnds(instances[size_t(i)]);
    QCOMPARE(runningInstances(), QList<qint64>());
}

void TestActivation::automationRunWinsOverUnregister()
{
    const QStringList registration = {QStringLiteral("dbus-1/services/Brewdeck.Document.service"),
                                      QStringLiteral("dbus-1/interfaces/Brewdeck.IBrewdeck.xml"),
                                      QStringLiteral("applications/io.github.brewdeck.brewdeck.desktop"),
                                      QStringLiteral("mime/packages/brewdeck.xml")};
    // The registration files' contents before the run, compared byte for byte afterwards.
    QMap<QString, QByteArray> before;
    for (const QString &file : registration)
        before.insert(file, testsupport::readFile(dataFile(file)));

    testsupport::ProgramUnderX program(underTest());
    // With both switches given, the automation switch wins: the run stays and serves instead of
    // unregistering.
    QVERIFY(program.start({QStringLiteral("/Embedding"), QStringLiteral("/Unregister")}));
    m_instances.insert(program.processId());
    // It serves: the bus name becomes its own.
    const QDeadlineTimer deadline(30000);
    // Waits up to 30 seconds for the run to own the bus name, stopping early if it exits.
    while (!deadline.hasExpired() && program.isRunning()
           && daemon()->servicePid(daemon()->serviceOwner(kBusName).value()).value() != program.processId())
        QTest::qWait(50);
    QVERIFY2(program.isRunning(), "the automation run ended by itself");
    QCOMPARE(daemon()->servicePid(daemon()->serviceOwner(kBusName).value()).value(), program.processId());
    // Nothing removed, no message, no window.
    for (const QString &file : registration)
        QCOMPARE(testsupport::readFile(dataFile(file)), before.value(file));
    QCOMPARE(program.visibleWindows(), QStringList());

    Client client(QStringLiteral("client of the started run"));
    const Instance instance = instanceOf(client.createInstance());
    QCOMPARE(instance.pid, program.processId());
    client.leave();
    // The run exits, with code 0, once its only client leaves.
    QVERIFY2(program.waitForExit(), "the run did not end when its client left");
    QCOMPARE(program.exitCode(), 0);
}

void TestActivation::automationRunWithoutBusReportsAndFails_data()
{
    QTest::addColumn<QString>("automationSwitch");
    QTest::newRow("-Embedding") << QStringLiteral("-Embedding");
    QTest::newRow("/Automation") << QStringLiteral("/Automation");
}

void TestActivation::automationRunWithoutBusReportsAndFails()
{
    QFETCH(QString, automationSwitch);
    testsupport::ProgramUnderX program(underTest());
    // Points the run at a socket path under XDG_RUNTIME_DIR named no-bus, so its bus connection
    // fails.
    program.setVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                        QStringLiteral("unix:path=") + qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/no-bus"));
    QVERIFY(program.start({automationSwitch}));
    const QString box = program.waitForWindow(QStringLiteral("Brewdeck"));
    QVERIFY2(!box.isEmpty(), "no message box appeared");
    // The message box is the only visible window.
    QCOMPARE(program.visibleWindows().size(), 1);
    const QString text = program.readAndAcceptMessageBox(box);
    QVERIFY2(text.contains(kOleFailed), qPrintable(text));
    QVERIFY(program.waitForExit());
    QVERIFY(program.exitCode() != 0);
}

// Sets variables in the environment of the programs that the bus starts.
static bool setActivationEnvironment(const QMap<QString, QString> &variables)
{
    // Registers the string-to-string map type so it can be sent as the call's argument.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
    message << QVariant::fromValue(variables);
    // Sent on the suite's own connection; success is a plain reply.
    return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
}

void TestActivation::activationDoesNotWaitForTheDesktopDatabases()
{
    // Our MIME package and desktop entry gone, so the instance that the bus
    // starts writes them again and has both databases rebuilt, by tools that
    // block for a minute: far beyond the bus's wait for an activation.
    testsupport::BlockingRefreshTools tools;
    QVERIFY(tools.isValid());
    // PATH for programs the bus starts points at the blocking tools' folder, so the instance finds
    // those tools first.
    QVERIFY(setActivationEnvironment({{QStringLiteral("PATH"), tools.path()}}));
    for (const char *file : {"mime/packages/brewdeck.xml", "applications/io.github.brewdeck.brewdeck.desktop"})
        QVERIFY(QFile::remove(dataFile(QLatin1String(file))));

    Client client(QStringLiteral("client beside blocking tools"));
    const QDBusMessage reply = client.createInstance();
    // PATH is restored as soon as the reply is in, so later activations use the real tools.
    QVERIFY(setActivationEnvironment({{QStringLiteral("PATH"), qEnvironmentVariable("PATH")}}));
    const Instance instance = instanceOf(reply);
    QVERIFY2(instance.pid > 0, "the activated instance did not answer its client");
    // The MIME package was written again before the client got its answer.
    QVERIFY(QFileInfo::exists(dataFile(QStringLiteral("mime/packages/brewdeck.xml"))));

    // Both tools start within 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(tools.started().size(), 2, 20000);
    for (qint64 tool : tools.started()) {
        // Each tool is still blocking, so the answer came while they ran.
        QVERIFY2(testsupport::BlockingRefreshTools::isBlocking(tool), "a stand-in ended before the client's answer");
        // Neither tool is a direct child of the instance.
        QVERIFY(testsupport::BlockingRefreshTools::parentOf(tool) != instance.pid);
    }
    // The instance leaves no unreaped children behind.
    QCOMPARE(testsupport::BlockingRefreshTools::zombieChildrenOf(instance.pid), QList<qint64>());
    client.leave();
    verifyEnds(instance);
}

QTEST_MAIN(TestActivation)
#include "tst_activation.moc"
