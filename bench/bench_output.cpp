// The server's output window under the worst a server prints, for three
// seconds each: log lines at 64 MB/s, lines made of carriage returns or of
// U+2029, a line without end, stack traces. For each, the window's longest
// stall (the greatest lateness of a 2 ms timer on its event loop while the
// output comes and is shown), the time from the printer's last line written
// to its being shown, and the process's resident and peak memory.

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
#include <chrono>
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
    // What is printed, over and over: one block after another, at RATE
    // megabytes a second, for kPrintMs.
    QByteArray block;
    qint64 rate;
};

constexpr qint64 kPrintMs = 3000;

// Prints CASE's blocks to FILE at its rate until the time is up.
void print(QFile &file, const Case &c)
{
    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    while (clock.elapsed() < kPrintMs) {
        if (written > c.rate * 1024 * 1024 * clock.elapsed() / 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        written += file.write(c.block);
        file.flush();
    }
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

    QByteArray trace = "14-Dec-2026 03:10:00.123 SEVERE [exec-1] Servlet.service() threw exception\n"
                       "\tjava.lang.NullPointerException: name\n";
    for (int i = 0; i < 40; ++i)
        trace += "\t\tat shop.Hello.doGet(Hello.java:" + QByteArray::number(i) + ")\n";
    const QList<Case> cases = {
        {"log lines, 64 MB/s", numbered(10000), 64},
        {"lines made of \\r, 32 MB/s", (QByteArray(1000, '\r') + '\n').repeated(1000), 32},
        {"lines made of U+2029, 32 MB/s", (QByteArray("\xe2\x80\xa9").repeated(1000) + '\n').repeated(300), 32},
        {"one line without end, 32 MB/s", QByteArray(1 << 20, 'x'), 32},
        {"SEVERE records with traces, 32 MB/s", trace.repeated(200), 32},
    };

    std::printf("%-44s %12s %12s %10s %10s\n", "case", "stall (ms)", "end shown after (ms)", "RSS (MiB)", "peak (MiB)");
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
        std::atomic<qint64> printedAt = 0;
        std::thread printer([&] {
            QFile file(log);
            if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
                print(file, c);
                file.write("\nTHE END\n");
            }
            printedAt = clock.elapsed();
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
        const qint64 shown = clock.elapsed() - printedAt;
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
