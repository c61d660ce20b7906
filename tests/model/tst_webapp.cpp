#include "model/ServerPaths.h"
#include "model/WebApp.h"

#include <QTest>

#include <type_traits>

// The record and the server paths for a range of install folders. Paths are
// joined with exactly one separator and have no length limit.
class TestWebApp : public QObject
{
    Q_OBJECT

private slots:
    void initWebApp_data();
    void initWebApp();
    void accessorsReturnCopies();
    void recordIsWholeFromItsStart();
};

void TestWebApp::initWebApp_data()
{
    QTest::addColumn<QString>("installDir");

    QTest::newRow("ordinary folder") << QStringLiteral("/opt/tools/bd");
    QTest::newRow("root folder") << QString();
    QTest::newRow("spaces quotes chinese")
        << QStringLiteral("/home/u/my \"quoted\" it's 工具 folder");
    QTest::newRow("300 characters") << QStringLiteral("/") + QString(299, QLatin1Char('x'));
}

void TestWebApp::initWebApp()
{
    QFETCH(QString, installDir);

    const CWebApp app(installDir);
    const ServerPaths paths = ServerPaths::ofInstall(installDir);

    const QString home = installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
    const QString appDir = home + QStringLiteral("/webapps/brewdeck");
    QCOMPARE(app.GetName(), QStringLiteral("brewdeck"));
    QCOMPARE(app.GetHomePage(), QStringLiteral("index.jsp"));
    QCOMPARE(app.GetJspDir(), appDir);
    QCOMPARE(app.GetClassesDir(), appDir + QStringLiteral("/WEB-INF/classes"));
    QCOMPARE(app.GetLibDir(), appDir + QStringLiteral("/WEB-INF/lib"));
    QCOMPARE(app.GetAppDir(), appDir);
    // Where the server serves, deploys from and keeps its own files.
    QCOMPARE(app.GetServerDirs(),
             (QStringList{appDir, paths.catalinaBase + QStringLiteral("/webapps"), paths.catalinaBase}));
    QCOMPARE(paths.jreHome, installDir + QLatin1Char('/') + QLatin1String(kJreFolderName));
    QCOMPARE(paths.jdkHome, installDir + QLatin1Char('/') + QLatin1String(kJdkFolderName));
    QCOMPARE(paths.tomcatHome, home);

    // Nothing is cut, whatever the length, and no path doubles or ends with
    // a separator.
    for (const QString &path : {app.GetJspDir(), app.GetClassesDir(), app.GetLibDir(), paths.jreHome,
                                paths.jdkHome, paths.tomcatHome, app.GetAppDir()}) {
        QVERIFY2(path.startsWith(installDir + QLatin1Char('/')), qPrintable(path));
        QVERIFY2(!path.contains(QStringLiteral("//")), qPrintable(path));
        QVERIFY2(!path.endsWith(QLatin1Char('/')), qPrintable(path));
    }
    if (installDir.isEmpty()) {
        QCOMPARE(paths.jreHome, (QStringLiteral("/") + kJreFolderName));
        QCOMPARE(paths.tomcatHome, (QStringLiteral("/") + kTomcatFolderName));
    }
}

void TestWebApp::accessorsReturnCopies()
{
    const CWebApp app(QStringLiteral("/opt/bd"));
    QString name = app.GetName();
    name += QStringLiteral("-changed");
    QCOMPARE(app.GetName(), QStringLiteral("brewdeck"));
    QString home = app.GetHomePage();
    home += QStringLiteral("-changed");
    QCOMPARE(app.GetHomePage(), QStringLiteral("index.jsp"));
}

void TestWebApp::recordIsWholeFromItsStart()
{
    // No record exists without its install folder, and none is copied.
    static_assert(!std::is_default_constructible_v<CWebApp>);
    static_assert(!std::is_convertible_v<QString, CWebApp>);
    static_assert(!std::is_copy_constructible_v<CWebApp> && !std::is_copy_assignable_v<CWebApp>);
    // A record made afresh has the default home page again.
    QCOMPARE(CWebApp(QStringLiteral("/opt/bd")).GetHomePage(), QStringLiteral("index.jsp"));
}

QTEST_GUILESS_MAIN(TestWebApp)
#include "tst_webapp.moc"
