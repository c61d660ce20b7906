#include "ServerPages.h"

#include "platform/ProcessTable.h"

#include <QProcess>
#include <QTest>

namespace viewtest {

// Thin wrappers over the outside view of the server. fetch runs curl, which appends a newline and
// the status code to the body, and splits its output at the last newline. waitForPage calls fetch
// about once a second, and serverProcesses filters the process table by one exact argument.
Page fetch(const QString &address, const QStringList &extra)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("--silent"), QStringLiteral("--globoff"),
                                                   QStringLiteral("--max-time"), QStringLiteral("10"),
                                                   QStringLiteral("--write-out"), QStringLiteral("\n%{http_code}")}
                                           + extra + QStringList{address});
    // If curl has not finished within 30 seconds, the result is status "000" with an empty body.
    if (!curl.waitForFinished(30000))
        return {QStringLiteral("000"), {}};
    const QByteArray out = curl.readAllStandardOutput();
    const qsizetype cut = out.lastIndexOf('\n');
    // For "hello\n200", cut is 5, giving status "200" and body "hello"; without a newline, cut is
    // -1, so the whole output becomes the status.
    return {QString::fromLatin1(out.mid(cut + 1)), out.left(qMax<qsizetype>(cut, 0))};
}

Page waitForPage(const QString &address, const QByteArray &text, int seconds)
{
    Page page;
    // The loop makes at most `seconds` attempts, each of which can take up to 10 seconds, and
    // returns the last page even when it never matched.
    for (int i = 0; i < seconds; ++i) {
        page = fetch(address);
        if (page.status == QLatin1String("200") && page.body.contains(text))
            break;
        QTest::qWait(1000);
    }
    return page;
}

QList<qint64> serverProcesses(const QString &base)
{
    return platform::ProcessSnapshot::take().withArgument(QStringLiteral("-Dcatalina.base=") + base);
}

} // namespace viewtest
