#include "CoreSupport.h"
#include "model/ServerLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

namespace {

// One thing done to the log between two looks at it.
struct Step
{
    enum Op {
        Append,     // appends DATA through a new handle, as a writer that opens the log each time
        AppendOpen, // appends DATA through the handle kept open since the first append, as the server
        Replace,    // truncates the log to nothing, then writes DATA
        Rotate,     // renames the log away, then writes DATA under its name
        Delete,     // removes the log's name
    };
    Op op;
    QByteArray data;
};

using Steps = QList<Step>;

// What the follower told, as text: the log's text as it came, and each
// other piece in angle brackets.
QString render(const QList<ServerLogPiece> &pieces)
{
    static const char *const names[] = {"Text", "Start", "Missing", "Appeared", "Rotated",
                                        "Truncated", "Deleted", "Skipped", "LineCut"};
    QString out;
    for (const ServerLogPiece &piece : pieces) {
        if (piece.kind == ServerLogPiece::Text)
            out += piece.text;
        else
            out += QStringLiteral("<%1%2>").arg(QLatin1String(names[piece.kind]),
                                                piece.text.isEmpty() ? QString() : QLatin1Char(' ') + piece.text);
    }
    return out;
}

QByteArray lines(int from, int count, const QByteArray &prefix = "line ")
{
    QByteArray out;
    for (int i = from; i < from + count; ++i)
        out += prefix + QByteArray::number(i) + '\n';
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Step)

// Following the server's log through what happens to a log file: growth in
// any pieces, rotation, truncation, deletion, bad bytes and huge lines, with
// real files. The follower is asked to look after each step, so what it saw
// between two steps is exact.
class TestServerLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void follows_data();
    void follows();
    void tailOfALargeLogStartsAtALine();
    void fasterGrowthThanReadingSkipsAhead();
    void unfinishedLineIsShownOncePausedAndContinued();
    void pollsByItself();
    void hugeLineWithoutBreakIsPassedOver();
    void separatorHeavyOutputStaysBounded_data();
    void separatorHeavyOutputStaysBounded();
    void pacedWaitsUntilTakenThenSkipsToTheTail();
    void fastWriterIsFollowedToItsEnd();

private:
    // Makes the follower; the first look is taken.
    void follow();
    void apply(const Step &step);
    QString told();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<QFile> m_open;
    std::unique_ptr<ServerLogFollower> m_follower;
    QList<ServerLogPiece> m_pieces;
};

void TestServerLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("catalina.out"));
    m_pieces.clear();
}

void TestServerLog::cleanup()
{
    m_follower.reset();
    m_open.reset();
    m_dir.reset();
}

void TestServerLog::follow()
{
    // Polled by the test only.
    m_follower = std::make_unique<ServerLogFollower>(m_path);
    connect(m_follower.get(), &ServerLogFollower::pieces, this,
            [this](const QList<ServerLogPiece> &pieces) { m_pieces += pieces; });
    m_follower->start(24 * 3600 * 1000);
    m_follower->pollNow();
}

QString TestServerLog::told()
{
    m_follower->pollNow();
    QCoreApplication::sendPostedEvents();
    return render(m_pieces);
}

void TestServerLog::apply(const Step &step)
{
    switch (step.op) {
    case Step::Append: {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        QCOMPARE(file.write(step.data), step.data.size());
        break;
    }
    case Step::AppendOpen:
        if (!m_open) {
            m_open = std::make_unique<QFile>(m_path);
            QVERIFY(m_open->open(QIODevice::WriteOnly | QIODevice::Append));
        }
        QCOMPARE(m_open->write(step.data), step.data.size());
        QVERIFY(m_open->flush());
        break;
    case Step::Replace: {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(step.data), step.data.size());
        break;
    }
    case Step::Rotate:
        QVERIFY(QFile::rename(m_path, m_path + QStringLiteral(".1")));
        QVERIFY(testsupport::writeFile(m_path, step.data));
        break;
    case Step::Delete:
        QVERIFY(QFile::remove(m_path));
        break;
    }
}

void TestServerLog::follows_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("expected");

    const QByteArray ni = "\xe4\xbd\xa0"; // 你
    // A megabyte, less than a tail's worth, so it is read in one look.
    const QByteArray longLine = QByteArray(1000 * 1000, 'x');
    const QByteArray version = "13-Dec-2026 15:30:00.123 INFO [main] org.apache.catalina.startup.VersionLoggerListener"
                               ".log Server version name:   Apache Tomcat/9.0.70\n";

    QTest::newRow("no log yet, then the first start writes one")
        << QByteArray() << false << Steps{{Step::Append, "started\n"}} << QStringLiteral("<Missing><Appeared>started\n");
    QTest::newRow("an empty log, then lines")
        << QByteArray() << true << Steps{{Step::Append, "a\n"}, {Step::Append, "b\nc\n"}} << QStringLiteral("a\nb\nc\n");
    QTest::newRow("a character split between two writes stays whole")
        << QByteArray("x") << true << Steps{{Step::Append, ni.left(2)}, {Step::Append, ni.mid(2) + "\n"}}
        << QStringLiteral("x你\n");
    QTest::newRow("bytes that are not UTF-8 become replacement characters")
        << QByteArray("ok \xff\xfe end\n") << true << Steps{{Step::Append, "\xc3(\n"}}
        << QStringLiteral("ok \uFFFD\uFFFD end\n\uFFFD(\n");
    QTest::newRow("a line of 1 MB is shown up to its bound, with what was left out")
        << QByteArray("before\n") << true << Steps{{Step::Append, longLine + "\nafter\n"}}
        << QStringLiteral("before\n") + QString(ServerLogFollower::kMaxLineChars, QLatin1Char('x'))
               + QStringLiteral("<LineCut %1>\nafter\n").arg(longLine.size() - ServerLogFollower::kMaxLineChars);
    QTest::newRow("truncated: read again from its new start")
        << QByteArray("one\ntwo\n") << true << Steps{{Step::Replace, "x\n"}, {Step::Append, "y\n"}}
        << QStringLiteral("one\ntwo\n<Truncated>x\ny\n");
    QTest::newRow("rotated: the old file's last lines, then the new file")
        << QByteArray() << true
        << Steps{{Step::AppendOpen, "old\n"}, {Step::AppendOpen, "late\n"}, {Step::Rotate, "new\n"}, {Step::Append, "newer\n"}}
        << QStringLiteral("old\nlate\n<Rotated>new\nnewer\n");
    QTest::newRow("rotated with an unfinished line: it ends where the file did")
        << QByteArray("half") << true << Steps{{Step::Rotate, "whole\n"}} << QStringLiteral("half\n<Rotated>whole\n");
    QTest::newRow("deleted: what the server still writes, then a new log")
        << QByteArray() << true
        << Steps{{Step::AppendOpen, "a\n"}, {Step::Delete, {}}, {Step::AppendOpen, "still\n"}, {Step::Append, "fresh\n"}}
        << QStringLiteral("a\n<Deleted>still\n<Rotated>fresh\n");
    QTest::newRow("carriage returns and Unicode breaks stay inside their line, shown")
        << QByteArray() << true
        << Steps{{Step::Append, "crlf\r\nprogress 10%\rprogress 20%\r\r\n"},
                 {Step::Append, "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xc2\x85" "d\x0b" "e\x0c" "f\n"}}
        << QStringLiteral("crlf\nprogress 10%\u21B5progress 20%\u21B5\na\u00B6b\u00B6c\u00B6d^Ke^Lf\n");
    QTest::newRow("NUL and other control bytes in caret notation, tabs kept")
        << QByteArray("x") + '\0' + "y\x1b[31mred\x7f\tz\n" << true << Steps{}
        << QStringLiteral("x^@y^[[31mred^?\tz\n");
    QTest::newRow("a run of one control character is shown once, counted")
        << QByteArray("a\r\r\r\r\r\r\r\r\r\rb") + QByteArray(3, '\0') + QByteArray(4, '\0') + "\xe2\x80\xa9\n" << true << Steps{}
        << QStringLiteral("a\u21B5\u00D710b^@\u00D77\u00B6\n");
    QTest::newRow("the text document's frame marks are no frames here")
        << QByteArray("a\xef\xb7\x90" "b\xef\xb7\x91" "c\n") << true << Steps{} << QStringLiteral("a\uFFFDb\uFFFDc\n");
    QTest::newRow("truncated and grown past the old end between two looks: read again from its start")
        << QByteArray("one\ntwo\n") << true
        << Steps{{Step::Replace, "a first line longer than before\nsecond\n"}}
        << QStringLiteral("one\ntwo\n<Truncated>a first line longer than before\nsecond\n");
    QTest::newRow("each start marked once, before the JVM's first line")
        << QByteArray("old\n") << true
        << Steps{{Step::Append, "NOTE: Picked up JDK_JAVA_OPTIONS: --add-opens=java.base/java.lang=ALL-UNNAMED\n" + version}}
        << QStringLiteral("old\n<Start @>NOTE: Picked up JDK_JAVA_OPTIONS: --add-opens=java.base/java.lang=ALL-UNNAMED\n")
               + QString::fromUtf8(version);
    QTest::newRow("a start the JVM said nothing of is marked by Tomcat's version line, with its time")
        << version << true << Steps{} << QStringLiteral("<Start 13-Dec-2026 15:30:00>") + QString::fromUtf8(version);
}

void TestServerLog::follows()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, exists);
    QFETCH(Steps, steps);
    QFETCH(QString, expected);

    if (exists)
        QVERIFY(testsupport::writeFile(m_path, before));
    follow();
    for (const Step &step : steps) {
        apply(step);
        if (QTest::currentTestFailed())
            return;
        told();
    }
    QString got = told();
    // A start seen as it happens carries the time it was seen.
    static const QRegularExpression now(QStringLiteral("<Start \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}>"));
    got.replace(now, QStringLiteral("<Start @>"));
    QCOMPARE(got, expected);
}

void TestServerLog::tailOfALargeLogStartsAtALine()
{
    // 100 MB of numbered lines: only the tail is read, from a line start.
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const int perBlock = 100000;
        for (int block = 0; file.size() < 100 * 1024 * 1024; ++block)
            QVERIFY(file.write(lines(block * perBlock, perBlock)) > 0);
    }
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.seek(file.size() - 64));
    const QByteArray end = file.readAll();
    const QByteArray lastLine = end.mid(end.lastIndexOf('\n', end.size() - 2) + 1);

    follow();
    const QString text = told();
    QVERIFY(text.startsWith(QLatin1String("line ")));
    QVERIFY(text.endsWith(QString::fromLatin1(lastLine)));
    QVERIFY(text.size() <= ServerLogFollower::kTailBytes);
    QVERIFY(text.count(QLatin1Char('\n')) <= 10000);
    // Whole lines only, in order, without a gap.
    const QStringList shown = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int first = shown.constFirst().mid(5).toInt();
    QCOMPARE(shown.constLast().mid(5).toInt(), first + shown.size() - 1);
}

void TestServerLog::fasterGrowthThanReadingSkipsAhead()
{
    QVERIFY(testsupport::writeFile(m_path, "start\n"));
    follow();
    QCOMPARE(told(), QStringLiteral("start\n"));
    // More than a tail's worth between two looks: the skip is told, and what
    // follows starts at a line.
    QByteArray burst = lines(0, 200000, "burst ");
    QVERIFY(burst.size() > ServerLogFollower::kTailBytes);
    apply({Step::Append, burst});
    const QString text = told();
    static const QRegularExpression skipped(QStringLiteral("^start\\n<Skipped (\\d+)>burst (\\d+)\\n"));
    const QRegularExpressionMatch match = skipped.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(text.left(200)));
    QVERIFY(match.captured(1).toLongLong() > 0);
    QVERIFY(text.endsWith(QLatin1String("burst 199999\n")));
}

void TestServerLog::unfinishedLineIsShownOncePausedAndContinued()
{
    QVERIFY(testsupport::writeFile(m_path, QByteArray()));
    follow();
    apply({Step::Append, "Waiting for input"});
    // Still being written: held back for one look ...
    QCOMPARE(told(), QString());
    // ... and shown once the writer paused.
    QCOMPARE(told(), QStringLiteral("Waiting for input"));
    apply({Step::Append, "... done\n"});
    QCOMPARE(told(), QStringLiteral("Waiting for input... done\n"));
}

void TestServerLog::pollsByItself()
{
    QVERIFY(testsupport::writeFile(m_path, "first\n"));
    ServerLogFollower follower(m_path);
    QString text;
    connect(&follower, &ServerLogFollower::pieces, this,
            [&text](const QList<ServerLogPiece> &pieces) { text += render(pieces); });
    follower.start(20);
    QTRY_COMPARE(text, QStringLiteral("first\n"));
    apply({Step::Append, "second\n"});
    QTRY_COMPARE(text, QStringLiteral("first\nsecond\n"));
}

void TestServerLog::hugeLineWithoutBreakIsPassedOver()
{
    QVERIFY(testsupport::writeFile(m_path, "before\n"));
    follow();
    QCOMPARE(told(), QStringLiteral("before\n"));
    // 100 MB with no line break, as a servlet that prints a binary file: the
    // skip is told and the next line is shown whole.
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        const QByteArray block(1024 * 1024, 'x');
        for (int i = 0; i < 100; ++i)
            QCOMPARE(file.write(block), block.size());
        QVERIFY(file.write("\nafter\n") > 0);
    }
    QCOMPARE(told(), QStringLiteral("before\n<Skipped %1>after\n").arg(100 * 1024 * 1024 + 1 + 6 - ServerLogFollower::kTailBytes));

    // The same line grown a megabyte at a look: shown up to its bound, the
    // rest counted, and memory never holds more than the bound.
    m_pieces.clear();
    for (int i = 0; i < 20; ++i) {
        apply({Step::Append, QByteArray(1000 * 1000, 'y')});
        told();
    }
    apply({Step::Append, "\nnext\n"});
    QCOMPARE(told(), QString(ServerLogFollower::kMaxLineChars, QLatin1Char('y'))
                         + QStringLiteral("<LineCut %1>\nnext\n").arg(20 * 1000 * 1000 - ServerLogFollower::kMaxLineChars));
}

void TestServerLog::separatorHeavyOutputStaysBounded_data()
{
    QTest::addColumn<QByteArray>("unit");
    QTest::newRow("carriage returns") << QByteArray("\r");
    QTest::newRow("paragraph separators") << QByteArray("\xe2\x80\xa9");
    QTest::newRow("NUL bytes") << QByteArray(1, '\0');
}

void TestServerLog::separatorHeavyOutputStaysBounded()
{
    QFETCH(QByteArray, unit);
    QVERIFY(testsupport::writeFile(m_path, QByteArray()));
    follow();
    // About a megabyte of lines made of nothing but the unit, in one look.
    QByteArray line = unit.repeated(200) + '\n';
    apply({Step::Append, line.repeated(1000 * 1000 / line.size())});
    const QString text = told();
    // No break but the line ends: one line of the log, one line shown.
    QCOMPARE(text.count(QLatin1Char('\n')), 1000 * 1000 / line.size());
    for (QChar c : text)
        QVERIFY(c == QLatin1Char('\n') || (c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph
                                            && c != QLatin1Char('\r') && c != QChar(0)));
}

void TestServerLog::pacedWaitsUntilTakenThenSkipsToTheTail()
{
    QVERIFY(testsupport::writeFile(m_path, "first\n"));
    m_follower = std::make_unique<ServerLogFollower>(m_path);
    connect(m_follower.get(), &ServerLogFollower::pieces, this,
            [this](const QList<ServerLogPiece> &pieces) { m_pieces += pieces; });
    m_follower->setPaced(true);
    m_follower->start(24 * 3600 * 1000);
    QCOMPARE(told(), QStringLiteral("first\n"));
    // Not taken yet: nothing more comes, however much the log gains.
    apply({Step::Append, "second\n"});
    QCOMPARE(told(), QStringLiteral("first\n"));
    apply({Step::Append, lines(0, 200000, "burst ")});
    QCOMPARE(told(), QStringLiteral("first\n"));
    // Taken: the newest tail comes at once, the skip told.
    m_follower->taken();
    const QString text = told();
    static const QRegularExpression skipped(QStringLiteral("^first\\n<Skipped (\\d+)>burst \\d+\\n"));
    QVERIFY2(skipped.match(text).hasMatch(), qPrintable(text.left(100)));
    QVERIFY(text.endsWith(QLatin1String("burst 199999\n")));
}

void TestServerLog::fastWriterIsFollowedToItsEnd()
{
    QVERIFY(testsupport::writeFile(m_path, QByteArray()));
    ServerLogFollower follower(m_path);
    follower.setPaced(true);
    QString last;
    qint64 received = 0;
    connect(&follower, &ServerLogFollower::pieces, this, [&](const QList<ServerLogPiece> &pieces) {
        for (const ServerLogPiece &piece : pieces)
            received += piece.text.size();
        if (!pieces.isEmpty() && pieces.constLast().kind == ServerLogPiece::Text)
            last = pieces.constLast().text.right(20);
        follower.taken();
    });
    follower.start(5);
    // A writer on its own thread, as fast as it can, 50 MB in all.
    std::thread writer([this] {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block = lines(0, 10000, "fast writer line ");
        for (qint64 written = 0; written < 50 * 1024 * 1024; written += block.size())
            file.write(block);
        file.write("END\n");
    });
    writer.join();
    QTRY_VERIFY_WITH_TIMEOUT(last.endsWith(QLatin1String("END\n")), 60000);
    // It kept up by skipping, not by taking everything.
    QVERIFY(received < 50 * 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestServerLog)
#include "tst_serverlog.moc"
