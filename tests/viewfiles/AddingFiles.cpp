#include "AddingFiles.h"

#include "model/ServerPaths.h"

#include "CoreSupport.h"
#include "view/BrewdeckView.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace viewtest {

bool dropOnForm(testsupport::ProgramFixture &fixture, const QStringList &paths)
{
    QWidget *list = fixture.list("IDC_LIST_JSP");
    QWidget *receiver = list;
    // Walks up from the list to the first widget that accepts drops; the drop counts only when
    // that widget is the view itself.
    while (receiver && !receiver->acceptDrops())
        receiver = receiver->parentWidget();
    if (!receiver || receiver != static_cast<QWidget *>(fixture.view()))
        return false;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    QMimeData data;
    data.setUrls(urls);
    // The list's centre, mapped through global coordinates into the receiver's: a 200×100 list
    // placed at (10,40) inside the view gives (110,90).
    const QPoint at = receiver->mapFromGlobal(list->mapToGlobal(list->rect().center()));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    // A drop follows only an accepted enter, as in a real drag.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &dropped);
    if (!dropped.isAccepted())
        return false;
    // The files are added once the drop is over.
    if (!QTest::qWaitFor([&fixture] { return fixture.dialogs().pendingAnswers() == 0; }, 60000))
        return false;
    QTest::qWait(20);
    return true;
}

void AddingFilesTest::startProgram()
{
    m_fixture = std::make_unique<testsupport::ProgramFixture>();
    m_sources = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->isValid());
    QVERIFY(m_sources->isValid());
    // The application folder gets an index.jsp before the first document is created.
    QVERIFY(testsupport::writeFile(m_fixture->appDir() + QStringLiteral("/index.jsp"), "index"));
    QVERIFY(m_fixture->newDocument());
}

bool AddingFilesTest::provideCompiler() const
{
    const QString runtime = QStringLiteral(BREWDECK_RUNTIME_DIR);
    const QString home = m_fixture->tomcatHome();
    // The JDK link is placed beside the server home, in its parent folder, and targets the
    // canonical path so that a linked runtime resolves to its real location.
    const QString jdk = QLatin1Char('/') + QLatin1String(kJdkFolderName);
    // mkpath comes first because the JAR links below need the lib folder to exist.
    if (!QDir().mkpath(home + QStringLiteral("/lib"))
        || !QFile::link(QFileInfo(runtime + jdk).canonicalFilePath(), QFileInfo(home).path() + jdk))
        return false;
    const QString lib = runtime + QLatin1Char('/') + QLatin1String(kTomcatFolderName) + QStringLiteral("/lib/");
    for (const char *jar : {"servlet-api.jar", "jsp-api.jar", "el-api.jar", "annotations-api.jar", "websocket-api.jar",
                            "brewdeck-valves.jar"}) {
        // Any failed link, including one that already exists, returns false and leaves the earlier
        // links in place.
        if (!QFile::link(lib + QLatin1String(jar), home + QStringLiteral("/lib/") + QLatin1String(jar)))
            return false;
    }
    return true;
}

void AddingFilesTest::endProgram()
{
    const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // Permissions come back before the fixture is reset, so that folders a test made read-only can
    // be removed.
    QFile::setPermissions(m_fixture->appDir(), writable);
    QFile::setPermissions(m_fixture->libDir(), writable);
    // After a failure these checks are skipped, so the first failure is the one reported.
    if (!QTest::currentTestFailed()) {
        QCOMPARE(m_fixture->dialogs().unexpected(), QStringList());
        QCOMPARE(m_fixture->dialogs().pendingAnswers(), 0);
    }
    m_fixture.reset();
    m_sources.reset();
}

QString AddingFilesTest::source(const QString &relative, const QByteArray &content) const
{
    const QString path = m_sources->filePath(relative);
    return testsupport::writeFile(path, content) ? path : QString();
}

} // namespace viewtest
