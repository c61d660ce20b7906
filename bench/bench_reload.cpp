// Times how soon an added file is live on a running server: from the moment
// the program's add returns (the files copied, the reload asked for) to the
// first response that shows the new content. Five kinds of add take turns on
// one server, through the program's own add (CBrewdeckView::AddFiles, as a
// drop or a dialog does it, replacing with "是"):
//   a new @WebServlet class in an existing package   /brewdeck/new-N
//   a replaced class, read by a page                  /brewdeck/greet.jsp
//   a new bean in a JAR, with the page that uses it   /brewdeck/cupN.jsp
//   a changed web.xml, read by a page                 /brewdeck/webxml.jsp
//   a changed JSP page                                /brewdeck/page.jsp
// After each add it also counts the application's reloads in the server's
// log (a few seconds on, so that a second one would show): once for each of
// the first four, none for the page. A first round warms up and is not counted.
//
// usage: bench_reload [ROUNDS]   (default 5)
// Lays out a server runtime of its own in a scratch folder and starts it on
// ports 8080 and 8005: run it through bench/reload.sh, which holds the port
// lock and gives it a sandbox.

#include "app/BrewdeckApp.h"
#include "app/MainFrame.h"
#include "framework/SingleDocTemplate.h"
#include "model/ServerPaths.h"
#include "res/resource.h"

#include "BenchSupport.h"
#include "view/BrewdeckView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kServerLimitMs = 240000;
constexpr qint64 kLiveLimitMs = 60000;
// Long enough after the new content showed for a second reload to show too:
// the host checks every second.
constexpr unsigned long kSettleMs = 3000;

QString g_install;
QString g_work;

QString tomcatHome()
{
    return g_install + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
}

using bench::Answer;
using bench::get;

// Polls every 5 ms until the page answers 200 with the text.
bool waitForText(const QByteArray &path, const QByteArray &text, qint64 limitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const Answer answer = get(path);
        if (answer.status == 200 && answer.body.contains(text))
            return true;
        if (clock.elapsed() > limitMs) {
            QString body = QString::fromUtf8(answer.body);
            body.remove(QRegularExpression(QStringLiteral("<style[^<]*</style>|<[^>]*>")));
            std::fprintf(stderr, "%s did not show \"%s\" (last: %d %s)\n", path.constData(), text.constData(),
                         answer.status, qPrintable(body.left(2000)));
            QFile log(tomcatHome() + QStringLiteral("/logs/catalina.out"));
            if (log.open(QIODevice::ReadOnly)) {
                const QByteArray all = log.readAll();
                std::fprintf(stderr, "the server's log ends:\n%s\n", all.right(6000).constData());
            }
            return false;
        }
        QThread::msleep(5);
    }
}

// The application's reloads so far, from the server's log.
int reloadsLogged()
{
    QFile log(tomcatHome() + QStringLiteral("/logs/catalina.out"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return int(log.readAll().count("Reloading Context with name [/brewdeck] has started"));
}

// How long the last reload in the server's log took, from its start to its
// completion, in ms; -1 when there is none. The log's lines begin with the
// time, "13-Dec-2026 15:45:01.123".
double lastReloadMs()
{
    QFile log(tomcatHome() + QStringLiteral("/logs/catalina.out"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = log.readAll().split('\n');
    auto timeOf = [](const QByteArray &line) {
        const QTime t = QTime::fromString(QString::fromLatin1(line.mid(12, 12)), QStringLiteral("HH:mm:ss.zzz"));
        return t.isValid() ? t.msecsSinceStartOfDay() : -1;
    };
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (!lines.at(i).contains("Reloading Context with name [/brewdeck] is completed"))
            continue;
        for (qsizetype j = i - 1; j >= 0; --j) {
            if (lines.at(j).contains("Reloading Context with name [/brewdeck] has started")) {
                const int from = timeOf(lines.at(j));
                const int to = timeOf(lines.at(i));
                return from < 0 || to < 0 ? -1 : double((to - from + 86400000) % 86400000);
            }
        }
        break;
    }
    return -1;
}
// The server JVMs of this server home; none of them outlives the bench.
QList<qint64> serverProcesses()
{
    return bench::serverProcesses(tomcatHome());
}

void killLeftovers()
{
    bench::killServers(tomcatHome());
}

using bench::median;


bool run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(g_work);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, args);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool write(const QString &relative, const QByteArray &content)
{
    const QString path = g_work + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QString work(const QString &relative)
{
    return g_work + QLatin1Char('/') + relative;
}

QString jdkTool(const char *name)
{
    return g_install + QLatin1Char('/') + QLatin1String(kJdkFolderName) + QStringLiteral("/bin/") + QLatin1String(name);
}

bool javac(const QStringList &sources, const QString &out)
{
    return run(jdkTool("javac"), QStringList{QStringLiteral("-encoding"), QStringLiteral("UTF-8"), QStringLiteral("-classpath"),
                                             tomcatHome() + QStringLiteral("/lib/servlet-api.jar"), QStringLiteral("-d"), out}
                                     + sources);
}

// Everything the rounds add, made before the server starts: version N's files
// carry N in their content. Version 0 is in place before the rounds, round R
// adds version R + 1.
bool makeMaterial(int versions)
{
    QStringList servlets;
    QStringList cups;
    for (int n = 0; n <= versions; ++n) {
        const QByteArray N = QByteArray::number(n);
        servlets << work(QStringLiteral("src/servlets/NewServlet%1.java").arg(n));
        if (!write(QStringLiteral("src/servlets/NewServlet%1.java").arg(n),
                   "package shop;\n"
                   "import java.io.IOException;\n"
                   "import javax.servlet.annotation.WebServlet;\n"
                   "import javax.servlet.http.*;\n"
                   "@WebServlet(\"/new-" + N + "\")\n"
                   "public class NewServlet" + N + " extends HttpServlet {\n"
                   "    @Override protected void doGet(HttpServletRequest q, HttpServletResponse r) throws IOException {\n"
                   "        r.setContentType(\"text/plain\");\n"
                   "        r.getWriter().print(\"new servlet " + N + "\");\n"
                   "    }\n"
                   "}\n"))
            return false;
        if (!write(QStringLiteral("src/greeter%1/Greeter.java").arg(n),
                   "package shop;\npublic class Greeter { public static String greet() { return \"greeting v" + N
                       + "\"; } }\n")
            || !javac({work(QStringLiteral("src/greeter%1/Greeter.java").arg(n))}, work(QStringLiteral("greeter/v%1").arg(n))))
            return false;
        cups << work(QStringLiteral("src/cups/Cup%1.java").arg(n));
        if (!write(QStringLiteral("src/cups/Cup%1.java").arg(n),
                   "package cups;\npublic class Cup" + N + " implements java.io.Serializable {\n"
                   "    private String size = \"small\";\n"
                   "    public String getSize() { return size; }\n"
                   "    public void setSize(String size) { this.size = size; }\n"
                   "}\n")
            || !write(QStringLiteral("cup%1.jsp").arg(n),
                      "<%@ page contentType=\"text/plain; charset=UTF-8\" %>"
                      "<jsp:useBean id=\"cup\" class=\"cups.Cup" + N + "\"/>"
                      "<jsp:setProperty name=\"cup\" property=\"size\" value=\"grande\"/>"
                      "cup " + N + " <jsp:getProperty name=\"cup\" property=\"size\"/>\n")
            || !write(QStringLiteral("webxml/v%1/web.xml").arg(n),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<web-app xmlns=\"http://xmlns.jcp.org/xml/ns/javaee\" version=\"3.1\">\n"
                      "  <context-param><param-name>round</param-name><param-value>" + N + "</param-value></context-param>\n"
                      "</web-app>\n")
            || !write(QStringLiteral("pages/v%1/page.jsp").arg(n),
                      "<%@ page contentType=\"text/plain; charset=UTF-8\" %>page <%= " + N + " %>\n"))
            return false;
    }
    if (!javac(servlets, work(QStringLiteral("servlets"))) || !javac(cups, work(QStringLiteral("cups"))))
        return false;
    for (int n = 0; n <= versions; ++n) {
        if (!run(jdkTool("jar"), {QStringLiteral("cf"), QStringLiteral("cups%1.jar").arg(n), QStringLiteral("-C"),
                                  QStringLiteral("cups"), QStringLiteral("cups/Cup%1.class").arg(n)}))
            return false;
    }
    return write(QStringLiteral("greet.jsp"),
                 "<%@ page contentType=\"text/plain; charset=UTF-8\" import=\"shop.Greeter\" %><%= Greeter.greet() %>\n")
        && write(QStringLiteral("webxml.jsp"),
                 "<%@ page contentType=\"text/plain; charset=UTF-8\" %>round=<%= application.getInitParameter(\"round\") %>\n");
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_reload [ROUNDS]\n");
        return 2;
    }
    if (!bench::inSandbox("bench/reload.sh"))
        return 2;
    // The server runtime and the files to add, in the sandbox's temporary folder.
    QTemporaryDir scratch;
    // The server's log in English, whatever the locale, for counting reloads.
    qputenv("LC_ALL", "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);

    g_install = scratch.path() + QStringLiteral("/install");
    g_work = scratch.path() + QStringLiteral("/work");
    QDir().mkpath(g_work);
    if (!run(QStringLiteral("/bin/sh"), {QStringLiteral(BREWDECK_PROVISION_SCRIPT), g_install,
                                         QStringLiteral(BREWDECK_SERVER_VALVES_JAR)})
        || !makeMaterial(rounds + 1)) {
        std::fprintf(stderr, "the server runtime or the files to add could not be made\n");
        return 1;
    }

    CBrewdeckApp app;
    CBrewdeckApp::StartupOptions options;
    options.installDir = g_install;
    options.registerForUser = false;
    auto *frame = app.StartUp(options) ? qobject_cast<CMainFrame *>(app.mainWindow()) : nullptr;
    auto *view = frame ? dynamic_cast<CBrewdeckView *>(frame->activeView()) : nullptr;
    if (!view) {
        std::fprintf(stderr, "the main window could not be made\n");
        return 1;
    }
    QCoreApplication::processEvents();
    // Every replace question is answered "是" as soon as it shows.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    answer.start(1);

    frame->executeCommand(ID_WEB_START);
    if (!waitForText("/brewdeck/index.jsp", "Hello", kServerLimitMs)) {
        killLeftovers();
        return 1;
    }
    // The pages that read the class and web.xml, with their first versions.
    view->AddFiles({work(QStringLiteral("greet.jsp")), work(QStringLiteral("webxml.jsp")),
                    work(QStringLiteral("greeter/v0/shop/Greeter.class")), work(QStringLiteral("webxml/v0/web.xml"))});
    if (!waitForText("/brewdeck/greet.jsp", "greeting v0", kLiveLimitMs)
        || !waitForText("/brewdeck/webxml.jsp", "round=0", kLiveLimitMs)) {
        killLeftovers();
        return 1;
    }
    QThread::msleep(kSettleMs);

    struct Case
    {
        const char *name;
        std::function<QStringList(int)> files;
        std::function<QByteArray(int)> path;
        std::function<QByteArray(int)> text;
        // What the page shows before the add (empty: the page is not there
        // yet); asked for first, so that the old class or web.xml is in use.
        std::function<QByteArray(int)> before;
        int reloads;
        double goalMs;
    };
    const std::vector<Case> cases = {
        {"new @WebServlet class",
         [](int n) { return QStringList{work(QStringLiteral("servlets/shop/NewServlet%1.class").arg(n))}; },
         [](int n) { return "/brewdeck/new-" + QByteArray::number(n); },
         [](int n) { return "new servlet " + QByteArray::number(n); }, [](int) { return QByteArray(); }, 1, 2000},
        {"replaced class", [](int n) { return QStringList{work(QStringLiteral("greeter/v%1/shop/Greeter.class").arg(n))}; },
         [](int) { return QByteArray("/brewdeck/greet.jsp"); },
         [](int n) { return "greeting v" + QByteArray::number(n); },
         [](int n) { return "greeting v" + QByteArray::number(n - 1); }, 1, 2000},
        {"new JAR-backed bean",
         [](int n) {
             return QStringList{work(QStringLiteral("cups%1.jar").arg(n)), work(QStringLiteral("cup%1.jsp").arg(n))};
         },
         [](int n) { return "/brewdeck/cup" + QByteArray::number(n) + ".jsp"; },
         [](int n) { return "cup " + QByteArray::number(n) + " grande"; }, [](int) { return QByteArray(); }, 1, 2000},
        {"changed web.xml", [](int n) { return QStringList{work(QStringLiteral("webxml/v%1/web.xml").arg(n))}; },
         [](int) { return QByteArray("/brewdeck/webxml.jsp"); },
         [](int n) { return "round=" + QByteArray::number(n); },
         [](int n) { return "round=" + QByteArray::number(n - 1); }, 1, 2000},
        {"changed JSP", [](int n) { return QStringList{work(QStringLiteral("pages/v%1/page.jsp").arg(n))}; },
         [](int) { return QByteArray("/brewdeck/page.jsp"); },
         [](int n) { return "page " + QByteArray::number(n); },
         [](int n) { return n > 1 ? "page " + QByteArray::number(n - 1) : QByteArray(); }, 0, 500},
    };
    // Round 0 is the warm-up.
    std::vector<std::vector<double>> times(cases.size());
    std::vector<std::vector<double>> reloadTimes(cases.size());
    bool reloadsRight = true;
    std::printf("round");
    for (const Case &c : cases)
        std::printf("  %s ms (reloads)", c.name);
    std::printf("\n");
    for (int round = 0; round <= rounds; ++round) {
        const int n = round + 1;
        std::vector<double> t(cases.size());
        std::vector<int> reloads(cases.size());
        // Each round starts with the next kind, so none always follows the same one.
        for (size_t i = 0; i < cases.size(); ++i) {
            const size_t k = (size_t(round) + i) % cases.size();
            const Case &c = cases[k];
            const QStringList files = c.files(n);
            if (!c.before(n).isEmpty() && !waitForText(c.path(n), c.before(n), kLiveLimitMs)) {
                killLeftovers();
                return 1;
            }
            const int before = reloadsLogged();
            if (!view->AddFiles(files)) {
                std::fprintf(stderr, "adding %s failed\n", qPrintable(files.join(QLatin1Char(' '))));
                killLeftovers();
                return 1;
            }
            QElapsedTimer clock;
            clock.start();
            if (!waitForText(c.path(n), c.text(n), kLiveLimitMs)) {
                killLeftovers();
                return 1;
            }
            t[k] = double(clock.nsecsElapsed()) / 1e6;
            // The host checks every second; a settle time of whole seconds would
            // put every add at the same point of that beat. Spread over it instead,
            // as a learner's adds are.
            QThread::msleep(kSettleMs + (unsigned long)((round * 5 + int(i)) * 379 % 1000));
            reloads[k] = reloadsLogged() - before;
            if (round > 0 && reloads[k] > 0)
                reloadTimes[k].push_back(lastReloadMs());
            reloadsRight = reloadsRight && reloads[k] == c.reloads;
        }
        std::printf("%5s", round == 0 ? "warm" : qPrintable(QString::number(round)));
        for (size_t k = 0; k < cases.size(); ++k)
            std::printf("  %*.1f (%d)", int(std::strlen(cases[k].name)) + 3, t[k], reloads[k]);
        std::printf("\n");
        std::fflush(stdout);
        if (round > 0) {
            for (size_t k = 0; k < cases.size(); ++k)
                times[k].push_back(t[k]);
        }
    }

    frame->executeCommand(ID_WEB_STOP);
    QElapsedTimer stopClock;
    stopClock.start();
    while (!serverProcesses().isEmpty() && stopClock.elapsed() < 120000)
        QThread::msleep(50);
    killLeftovers();

    bool goalsMet = true;
    std::printf("median from the add to the new content (%d rounds):\n", rounds);
    for (size_t k = 0; k < cases.size(); ++k) {
        const double m = median(times[k]);
        goalsMet = goalsMet && m <= cases[k].goalMs;
        std::printf("  %-24s %8.1f ms  (goal <= %.0f ms)%s", cases[k].name, m, cases[k].goalMs,
                    m <= cases[k].goalMs ? "" : "  MISSED");
        if (!reloadTimes[k].empty())
            std::printf("; the reload itself %.0f ms", median(reloadTimes[k]));
        std::printf("\n");
    }
    std::printf("reloads: %s\n", reloadsRight ? "one for each add of classes, JARs or web.xml, none for a page"
                                              : "NOT as expected (see the counts above)");
    if (fw::SingleDocTemplate *docTemplate = app.docTemplate())
        docTemplate->closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return reloadsRight ? 0 : 1;
}
