/*
 * Checks the server-log analysis in three parts. A Classifier is fed lines one at a time and keeps
 * state between them, so an error's continuation lines are tagged as part of it until an ordinary
 * line or a new record ends it. cureOf looks at a single line and names a known remedy. An
 * AppStartWatch, made for one context path, is fed lines in order and returns a cause each time
 * that context's failed-start line arrives, taken from the exception or severe record seen since
 * the last reload. Two helpers build records in the server's one-line format and a canned
 * failed-start log.
 */
#include "model/LogLines.h"

#include <QStringList>
#include <QTest>

namespace {

// Tomcat's record head, as its one-line formatter writes it.
QString at(const char *level, const char *rest)
{
    // The head before the level is the same for every record, so rows differ only in level and
    // text; rest is read as UTF-8.
    return QStringLiteral("14-Dec-2026 03:10:00.123 %1 [main] %2").arg(QLatin1String(level), QString::fromUtf8(rest));
}

// A listener whose class is missing: the log of the application's failed start.
QStringList listenerMissing()
{
    // The exception line right after the first SEVERE record is the one expected as the cause; the
    // last line names /brewdeck, the context the watch follows.
    return {at("INFO", "org.apache.catalina.startup.HostConfig.deployDirectory Deploying web application directory "
                       "[/home/u/.local/share/brewdeck/server/webapps/brewdeck]"),
            at("SEVERE", "org.apache.catalina.core.StandardContext.listenerStart Error configuring application "
                         "listener of class [shop.StartupListener]"),
            QStringLiteral("java.lang.ClassNotFoundException: shop.StartupListener"),
            QStringLiteral("\tat org.apache.catalina.loader.WebappClassLoaderBase.loadClass(WebappClassLoaderBase.java:1412)"),
            at("SEVERE", "org.apache.catalina.core.StandardContext.listenerStart Skipped installing application "
                         "listeners due to previous error(s)"),
            at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal One or more listeners failed to "
                         "start. Full details will be found in the appropriate container log file"),
            at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/brewdeck] startup failed "
                         "due to previous errors")};
}

} // namespace

// What the server's log lines mean: errors told apart from output, a cure
// recognised, and the application's failed start with its cause.
class TestLogLines : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives lines and one letter per line, compared as a whole string.
    void classifies_data();
    void classifies();
    void cures_data();
    void cures();
    // Each row gives lines and every cause the watch should return, in order.
    void appStartFailures_data();
    void appStartFailures();
};

void TestLogLines::classifies_data()
{
    QTest::addColumn<QStringList>("lines");
    // One letter a line: P plain, E an error begins, M more of it.
    QTest::addColumn<QString>("kinds");

    QTest::newRow("ordinary records and output")
        << QStringList{at("INFO", "Server startup in [812] milliseconds"), QStringLiteral("Hello from doGet"),
                       at("WARNING", "Creation of SecureRandom took [180] milliseconds")}
        << QStringLiteral("PPP");
    // The indented throwable, its frame and "... 20 more" continue the error; the next record ends
    // it, and the plain line after it stays plain.
    QTest::newRow("a servlet's exception: the record, its throwable and frames, until the next record")
        << QStringList{at("SEVERE", "org.apache.catalina.core.StandardWrapperValve.invoke Servlet.service() for "
                                    "servlet [hello] threw exception"),
                       QStringLiteral("\tjava.lang.NullPointerException: name"),
                       QStringLiteral("\t\tat shop.Hello.doGet(Hello.java:12)"),
                       QStringLiteral("\t\t... 20 more"), at("INFO", "Reloading Context"), QStringLiteral("after")}
        << QStringLiteral("EMMMPP");
    // A line at the margin after the indented frames ends the error even with no record in
    // between.
    QTest::newRow("output printed right after a record is not part of it")
        << QStringList{at("SEVERE", "org.apache.catalina.core.StandardWrapperValve.invoke Servlet.service() for "
                                    "servlet [hello] threw exception"),
                       QStringLiteral("\tjava.lang.IllegalStateException"),
                       QStringLiteral("\t\tat shop.Hello.doGet(Hello.java:12)"), QStringLiteral("Hello from doGet")}
        << QStringLiteral("EMMP");
    // As Tomcat writes it: the exception's message in the record's, at the
    // margin, then the throwable indented (but for its message's own lines).
    QTest::newRow("a JSP compile error: the message's lines belong to it")
        << QStringList{at("SEVERE", "org.apache.catalina.core.StandardWrapperValve.invoke Servlet.service() for "
                                    "servlet [jsp] in context with path [/brewdeck] threw exception [Unable to "
                                    "compile class for JSP: "),
                       QString(), QStringLiteral("An error occurred at line: [1] in the jsp file: [/broken.jsp]"),
                       QStringLiteral("undefinedName cannot be resolved to a variable"),
                       QStringLiteral("1: <% int x = undefinedName; %>"), QStringLiteral("Stacktrace:] with root cause"),
                       QStringLiteral("\torg.apache.jasper.JasperException: Unable to compile class for JSP: "),
                       QString(), QStringLiteral("An error occurred at line: [1] in the jsp file: [/broken.jsp]"),
                       QStringLiteral("\t\tat org.apache.jasper.compiler.DefaultErrorHandler.javacError("
                                      "DefaultErrorHandler.java:102)"),
                       QStringLiteral("Hello from the next request")}
        << QStringLiteral("EMMMMMMMMMP");
    // With no record head, a line naming an exception starts an error; "Caused by:" and "... 3
    // more" continue it, and "Exception in thread" starts a second one after the plain line.
    QTest::newRow("printStackTrace on its own: the trace, its causes, then output again")
        << QStringList{QStringLiteral("java.sql.SQLException: Access denied"),
                       QStringLiteral("\tat shop.Db.open(Db.java:8)"),
                       QStringLiteral("Caused by: java.io.IOException: closed"),
                       QStringLiteral("\t... 3 more"), QStringLiteral("next request"),
                       QStringLiteral("Exception in thread \"main\" java.lang.IllegalStateException"),
                       QStringLiteral("\tat Main.main(Main.java:3)")}
        << QStringLiteral("EMMMPEM");
    // A "SEVERE:" prefix, an "[ERROR]" tag and an ERROR level word each start an error of their
    // own; the INFO record stays plain.
    QTest::newRow("other loggers' error levels")
        << QStringList{QStringLiteral("SEVERE: Parse error in application web.xml"),
                       QStringLiteral("[ERROR] Connection refused"),
                       QStringLiteral("2026-12-14 03:00:00,123 ERROR shop.Dao - no table"),
                       at("INFO", "ok")}
        << QStringLiteral("EEEP");
    // Lines that only contain "error", "Error", "Exception" or a leading "at " are not errors.
    QTest::newRow("words that only look like errors")
        << QStringList{QStringLiteral("No errors found"), QStringLiteral("ErrorPage configured"),
                       QStringLiteral("at the end of the day"), QStringLiteral("MyException is a class name")}
        << QStringLiteral("PPPP");
}

void TestLogLines::classifies()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, kinds);
    // One classifier for the whole row, so each line is judged with the state the lines before it
    // left.
    loglines::Classifier classifier;
    QString got;
    for (const QString &line : lines) {
        switch (classifier.classify(line)) {
        case loglines::Kind::Plain:
            got += QLatin1Char('P');
            break;
        case loglines::Kind::ErrorStart:
            got += QLatin1Char('E');
            break;
        case loglines::Kind::ErrorMore:
            got += QLatin1Char('M');
            break;
        }
    }
    // Comparing letter strings shows the whole sequence on a mismatch, not just the first wrong
    // line.
    QCOMPARE(got, kinds);
}

void TestLogLines::cures_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("jstl");
    // The JSP's own prefix comes before the message, so the cure must be found inside a longer
    // line.
    const QString jasper = QStringLiteral("org.apache.jasper.JasperException: /index.jsp (line: [1], column: [1]) ");
    QTest::newRow("JSTL core") << jasper + QStringLiteral("The absolute uri: [http://java.sun.com/jsp/jstl/core] cannot "
                                                          "be resolved in either web.xml or the jar files deployed "
                                                          "with this application")
                               << true;
    // No brackets round the URI, and the other JSTL library: still the JSTL cure.
    QTest::newRow("JSTL fmt, older wording") << QStringLiteral("The absolute uri: http://java.sun.com/jsp/jstl/fmt cannot "
                                                               "be resolved in either web.xml or the jar files")
                                             << true;
    // The same "cannot be resolved" wording for a URI that is not JSTL gives no JSTL cure.
    QTest::newRow("a taglib of the learner's own") << QStringLiteral("The absolute uri: [http://shop/tags] cannot be "
                                                                     "resolved in either web.xml or the jar files")
                                                   << false;
    // A JSTL URI without the resolve failure around it gives no cure either.
    QTest::newRow("JSTL named in passing") << QStringLiteral("uses http://java.sun.com/jsp/jstl/core") << false;
}

void TestLogLines::cures()
{
    QFETCH(QString, line);
    QFETCH(bool, jstl);
    // Only whether the cure is JstlJars is checked, so other cures count as false here.
    QCOMPARE(loglines::cureOf(line) == loglines::Cure::JstlJars, jstl);
}

void TestLogLines::appStartFailures_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("causes");

    QTest::newRow("a missing listener class: its exception is the cause")
        << listenerMissing() << QStringList{QStringLiteral("java.lang.ClassNotFoundException: shop.StartupListener")};
    // The reload line between the two failures keeps the first exception from being the second
    // failure's cause.
    QTest::newRow("each failed start told with its own cause")
        << listenerMissing()
               + QStringList{at("INFO", "org.apache.catalina.core.StandardContext.reload Reloading Context with name "
                                        "[/brewdeck] has started"),
                             at("SEVERE", "org.apache.catalina.core.StandardContext.filterStart Exception starting filter "
                                          "[auth]"),
                             QStringLiteral("java.lang.NoClassDefFoundError: javax/mail/Session"),
                             at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/brewdeck] "
                                          "startup failed due to previous errors")}
        << QStringList{QStringLiteral("java.lang.ClassNotFoundException: shop.StartupListener"),
                       QStringLiteral("java.lang.NoClassDefFoundError: javax/mail/Session")};
    // With no exception line, the first SEVERE record is returned whole as the cause.
    QTest::newRow("without an exception the first severe line tells")
        << QStringList{at("SEVERE", "org.apache.tomcat.util.descriptor.web.WebXmlParser.parseWebXml Parse error in "
                                    "application web.xml file at [file:/x/WEB-INF/web.xml]"),
                       at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/brewdeck] "
                                    "startup failed due to previous errors")}
        << QStringList{at("SEVERE", "org.apache.tomcat.util.descriptor.web.WebXmlParser.parseWebXml Parse error in "
                                    "application web.xml file at [file:/x/WEB-INF/web.xml]")};
    // The exception comes before the reload, so it is dropped and the failure line itself is
    // returned.
    QTest::newRow("an error served after the start is no cause of a later one")
        << QStringList{QStringLiteral("java.lang.NullPointerException"),
                       at("INFO", "org.apache.catalina.core.StandardContext.reload Reloading Context with name "
                                  "[/brewdeck] has started"),
                       at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/brewdeck] "
                                    "startup failed due to previous errors")}
        << QStringList{at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/brewdeck] "
                                    "startup failed due to previous errors")};
    // The watch follows /brewdeck only, so a failure of /shop returns nothing.
    QTest::newRow("another application's failure is not ours")
        << QStringList{at("SEVERE", "org.apache.catalina.core.StandardContext.startInternal Context [/shop] startup "
                                    "failed due to previous errors")}
        << QStringList();
}

void TestLogLines::appStartFailures()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, causes);
    // The context path given here is the one a failure line must name to count.
    loglines::AppStartWatch watch(QStringLiteral("/brewdeck"));
    QStringList got;
    for (const QString &line : lines) {
        // Most lines return nothing; a value comes only with a failed-start line for the watched
        // context.
        if (const std::optional<QString> cause = watch.feed(line))
            got << *cause;
    }
    QCOMPARE(got, causes);
}

QTEST_GUILESS_MAIN(TestLogLines)
#include "tst_loglines.moc"
