// Times the learner's loop: from the moment an editor has saved a file of a
// followed course project to the first response that shows the new content,
// with nothing done in the program. The project (a web folder and a source
// folder of servlets) is dropped once through the program's own add; then
// each round saves
//   a JSP page                                   /brewdeck/page.jsp
//   one servlet's .java, the compiler warm       /brewdeck/one
//   20 servlets' .java at once, warm             /brewdeck/many-0 .. many-19
//   one servlet's .java, the compiler cold       /brewdeck/one
//   20 servlets' .java at once, cold             /brewdeck/many-0 .. many-19
// "Cold" stops the compiler's JVM before the save, as after the program's
// start. A first round warms up and is not counted.
//
// usage: bench_save [ROUNDS]   (default 5)
// Lays out a server runtime of its own in a scratch folder and starts it on
// ports 8080 and 8005: run it through bench/save.sh, which holds the port
// lock and gives it a sandbox.

#include "app/BrewdeckApp.h"
#include "app/MainFrame.h"
#include "framework/SingleDocTemplate.h"
#include "model/JavaCompiler.h"
#include "model/ServerPaths.h"
#include "res/resource.h"

#include "BenchSupport.h"
#include "view/BrewdeckView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kServerLimitMs = 240000;
constexpr qint64 kLiveLimitMs = 60000;
constexpr int kMany = 20;

QString g_install;
QString g_work;

QString work(const QString &relative)
{
    return g_work + QLatin1Char('/') + relative;
}

bool write(const QString &relative, const QByteArray &content)
{
    const QString path = work(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray servlet(const QByteArray &package, const QByteArray &name, const QByteArray &path, const QByteArray &text)
{
    return "package " + package + ";\n"
           "import java.io.IOException;\n"
           "import javax.servlet.annotation.WebServlet;\n"
           "import javax.servlet.http.*;\n"
           "@WebServlet(\"" + path + "\")\n"
           "public class " + name + " extends HttpServlet {\n"
           "    @Override protected void doGet(HttpServletRequest q, HttpServletResponse r) throws IOException {\n"
           "        r.setContentType(\"text/plain\");\n"
           "        r.getWriter().print(\"" + text + "\");\n"
           "    }\n"
           "}\n";
}

// Version N of the files of a case.
bool savePage(int n)
{
    return write(QStringLiteral("course/WebContent/page.jsp"),
                 "<%@ page contentType=\"text/plain; charset=UTF-8\" %>page <%= " + QByteArray::number(n) + " %>\n");
}

bool saveOne(int n)
{
    return write(QStringLiteral("course/src/save/One.java"), servlet("save", "One", "/one", "one " + QByteArray::number(n)));
}

bool saveMany(int n)
{
    for (int i = 0; i < kMany; ++i) {
        const QByteArray I = QByteArray::number(i);
        if (!write(QStringLiteral("course/src/many/S%1.java").arg(i),
                   servlet("many", "S" + I, "/many-" + I, "many " + I + " v" + QByteArray::number(n))))
            return false;
    }
    return true;
}

// Polls the pages on a thread of its own while the program's event loop
// runs (the program follows the saves there); true once each page shows
// its text.
bool waitWhileRunning(const QList<QPair<QByteArray, QByteArray>> &pages, qint64 limitMs, double *elapsedMs)
{
    std::atomic<int> outcome{0};
    QElapsedTimer clock;
    clock.start();
    std::thread poller([&] {
        qsizetype next = 0;
        while (next < pages.size()) {
            const bench::Answer answer = bench::get(pages.at(next).first);
            if (answer.status == 200 && answer.body.contains(pages.at(next).second)) {
                ++next;
                continue;
            }
            if (clock.elapsed() > limitMs) {
                std::fprintf(stderr, "%s did not show \"%s\" (last: %d %s)\n", pages.at(next).first.constData(),
                             pages.at(next).second.constData(), answer.status, answer.body.left(500).constData());
                outcome = -1;
                return;
            }
            QThread::msleep(5);
        }
        outcome = 1;
    });
    while (outcome == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    poller.join();
    *elapsedMs = double(clock.nsecsElapsed()) / 1e6;
    return outcome == 1;
}

QList<QPair<QByteArray, QByteArray>> manyPages(int n)
{
    QList<QPair<QByteArray, QByteArray>> pages;
    for (int i = 0; i < kMany; ++i) {
        const QByteArray I = QByteArray::number(i);
        pages.append({"/brewdeck/many-" + I, "many " + I + " v" + QByteArray::number(n)});
    }
    return pages;
}

} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_save [ROUNDS]\n");
        return 2;
    }
    if (!bench::inSandbox("bench/save.sh"))
        return 2;
    QTemporaryDir scratch;
    qputenv("LC_ALL", "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);

    g_install = scratch.path() + QStringLiteral("/install");
    g_work = scratch.path() + QStringLiteral("/work");
    QDir().mkpath(g_work);
    QProcess provision;
    provision.setProcessChannelMode(QProcess::ForwardedChannels);
    provision.start(QStringLiteral("/bin/sh"), {QStringLiteral(BREWDECK_PROVISION_SCRIPT), g_install,
                                                QStringLiteral(BREWDECK_SERVER_VALVES_JAR)});
    if (!provision.waitForFinished(300000) || provision.exitCode() != 0 || !savePage(0) || !saveOne(0)
        || !saveMany(0)) {
        std::fprintf(stderr, "the server runtime or the course project could not be made\n");
        return 1;
    }
    const QString home = g_install + QLatin1Char('/') + QLatin1String(kTomcatFolderName);

    CBrewdeckApp app;
    CBrewdeckApp::StartupOptions options;
    options.installDir = g_install;
    options.registerForUser = false;
    auto *frame = app.StartUp(options) ? qobject_cast<CMainFrame *>(app.mainWindow()) : nullptr;
    auto *view = frame ? dynamic_cast<CBrewdeckView *>(frame->activeView()) : nullptr;
    if (!view || !view->autoSync()) {
        std::fprintf(stderr, "the main window could not be made, or does not follow the learner's files\n");
        return 1;
    }
    QCoreApplication::processEvents();
    frame->executeCommand(ID_WEB_START);
    double ms = 0;
    if (!waitWhileRunning({{"/brewdeck/index.jsp", "Hello"}}, kServerLimitMs, &ms)
        || !view->AddFiles({work(QStringLiteral("course"))})
        || !waitWhileRunning({{"/brewdeck/one", "one 0"}, {"/brewdeck/page.jsp", "page 0"}}, kLiveLimitMs, &ms)) {
        bench::killServers(home);
        return 1;
    }

    struct Case
    {
        const char *name;
        bool cold;
        std::function<bool(int)> save;
        std::function<QList<QPair<QByteArray, QByteArray>>(int)> pages;
        double goalMs;
    };
    const std::vector<Case> cases = {
        {"JSP", false, savePage,
         [](int n) { return QList<QPair<QByteArray, QByteArray>>{{"/brewdeck/page.jsp", "page " + QByteArray::number(n)}}; },
         1000},
        {"1 .java warm", false, saveOne,
         [](int n) { return QList<QPair<QByteArray, QByteArray>>{{"/brewdeck/one", "one " + QByteArray::number(n)}}; },
         2000},
        {"20 .java warm", false, saveMany, manyPages, 0},
        {"1 .java cold", true, saveOne,
         [](int n) { return QList<QPair<QByteArray, QByteArray>>{{"/brewdeck/one", "one " + QByteArray::number(n)}}; },
         0},
        {"20 .java cold", true, saveMany, manyPages, 0},
    };
    std::vector<std::vector<double>> times(cases.size());
    std::printf("round");
    for (const Case &c : cases)
        std::printf("  %s ms", c.name);
    std::printf("\n");
    int version = 0;
    for (int round = 0; round <= rounds; ++round) {
        std::printf("%5s", round == 0 ? "warm" : qPrintable(QString::number(round)));
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case &c = cases[k];
            if (c.cold) {
                if (javacompiler::JavaCompiler *compiler = view->javaCompiler())
                    compiler->stop();
            } else if (javacompiler::JavaCompiler *compiler = view->javaCompiler()) {
                // Warm: the compiler is running, as it is after the first set.
                compiler->prepare();
            }
            // Past the reload of the case before, so each case is timed alone.
            double settle = 0;
            waitWhileRunning({}, 0, &settle);
            QThread::msleep(2500);
            QCoreApplication::processEvents();
            ++version;
            if (!c.save(version) || !waitWhileRunning(c.pages(version), kLiveLimitMs, &ms)) {
                bench::killServers(home);
                return 1;
            }
            if (round > 0)
                times[k].push_back(ms);
            std::printf("  %*.1f", int(std::strlen(c.name)) + 3, ms);
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    frame->executeCommand(ID_WEB_STOP);
    QElapsedTimer stopClock;
    stopClock.start();
    while (!bench::serverProcesses(home).isEmpty() && stopClock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bench::killServers(home);

    bool goalsMet = true;
    std::printf("median from the save to the new content served (%d rounds):\n", rounds);
    for (size_t k = 0; k < cases.size(); ++k) {
        const double m = bench::median(times[k]);
        const bool met = cases[k].goalMs <= 0 || m <= cases[k].goalMs;
        goalsMet = goalsMet && met;
        std::printf("  %-16s %8.1f ms", cases[k].name, m);
        if (cases[k].goalMs > 0)
            std::printf("  (goal <= %.0f ms)%s", cases[k].goalMs, met ? "" : "  MISSED");
        std::printf("\n");
    }
    if (fw::SingleDocTemplate *docTemplate = app.docTemplate())
        docTemplate->closeAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
