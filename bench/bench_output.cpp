// The server's output window under the worst a server prints: as fast as it
// can, lines made of carriage returns or of U+2029, and a line of 100 MB. For
// each, the window's longest stall (the greatest lateness of a 2 ms timer on
// its event loop while the output comes and is shown), the time until the
// printer's last line is shown, and the process's resident memory.

#include "BenchSupport.h"
#include "res/StringTableData.h"
#include "view/ServerOutputWnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

long memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Case
{
    const char *name;
    // Writes the case's output to FILE, then returns.
    std::function<void(QFile &file)> print;
};

void repeatFor(QFile &file, const QByteArray &block, qint64 bytes)
{
    for (qint64 written = 0; written < bytes; written += block.size())
        file.write(block), file.flush();
}

QByteArray numbered(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "14-Dec-2026 03:10:00.123 INFO [main] printing as fast as it can, line " + QByteArray::number(i) + '\n';
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (!bench::inSandbox("bench/output.sh"))
        return 2;
    QApplication app(argc, argv);
    res::loadStringTable();
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("catalina.out"));

    const QList<Case> cases = {
        {"fast printer, 200 MB of log lines", [](QFile &f) { repeatFor(f, numbered(10000), 200LL << 20); }},
        {"carriage returns, 64 MB of lines made of \\r",
         [](QFile &f) { repeatFor(f, (QByteArray(1000, '\r') + '\n').repeated(1000), 64LL << 20); }},
        {"U+2029, 64 MB of lines made of it",
         [](QFile &f) { repeatFor(f, (QByteArray("\xe2\x80\xa9").repeated(1000) + '\n').repeated(300), 64LL << 20); }},
        {"one line of 100 MB", [](QFile &f) { repeatFor(f, QByteArray(1 << 20, 'x'), 100LL << 20); }},
        {"an exception's trace, 50 MB of them",
         [](QFile &f) {
             QByteArray trace = "14-Dec-2026 03:10:00.123 SEVERE [exec-1] Servlet.service() threw exception\n"
                                "java.lang.NullPointerException: name\n";
             for (int i = 0; i < 40; ++i)
                 trace += "\tat shop.Hello.doGet(Hello.java:" + QByteArray::number(i) + ")\n";
             repeatFor(f, trace.repeated(200), 50LL << 20);
         }},
    };

    std::printf("%-44s %12s %12s %10s %10s\n", "case", "stall (ms)", "shown (ms)", "RSS (MiB)", "peak (MiB)");
    int failures = 0;
    for (const Case &c : cases) {
        QFile::remove(log);
        QFile(log).open(QIODevice::WriteOnly);
        CServerOutputWnd window(log);
        window.present();
        bool caughtUp = false;
        QObject::connect(&window, &CServerOutputWnd::caughtUp, [&caughtUp] { caughtUp = true; });
        while (!caughtUp)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        // The event loop's lateness, from a timer that should fire every 2 ms.
        qint64 stall = 0;
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(2);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.restart() - 2);
        });
        sinceTick.start();
        probe.start();

        std::atomic<bool> printed = false;
        QElapsedTimer clock;
        clock.start();
        std::thread printer([&] {
            QFile file(log);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                c.print(file);
                file.write("\nTHE END\n");
            }
            printed = true;
        });
        const auto lastLine = [&window] {
            QTextBlock block = window.textView()->document()->lastBlock();
            while (block.isValid() && block.text().isEmpty())
                block = block.previous();
            return block.text();
        };
        while (!(printed && lastLine() == QLatin1String("THE END")) && clock.elapsed() < 300000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 shown = clock.elapsed();
        printer.join();
        probe.stop();
        const bool ok = lastLine() == QLatin1String("THE END");
        failures += ok ? 0 : 1;
        std::printf("%-44s %12lld %12lld %10.1f %10.1f%s\n", c.name, static_cast<long long>(stall),
                    static_cast<long long>(shown), memoryKiB("VmRSS:") / 1024.0, memoryKiB("VmHWM:") / 1024.0,
                    ok ? "" : "  (the last line never showed)");
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
