#include "model/FollowedSources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using followed::Origin;
using followed::Record;
using followed::Stamp;

// The record of where the application's files came from: which learner's
// file gives which file of the application, which ones are followed, and
// that it survives a restart whole, whatever the names.
class TestFollowedSources : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void foldersCoverWhatTheyHold();
    void aTargetHasOneSource();
    void deletedTargetsAreNotPlacedAgain();
    void wantedOnlyWhenChanged();
    void keptAcrossRunsWhateverTheNames();
    void brokenRecordsFollowNothing_data();
    void brokenRecordsFollowNothing();

private:
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    QString make(const QString &relative, const QByteArray &bytes = "x") const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFollowedSources::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestFollowedSources::make(const QString &relative, const QByteArray &bytes) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(bytes);
    return file;
}

void TestFollowedSources::foldersCoverWhatTheyHold()
{
    Record record;
    const QString page = make(QStringLiteral("course/web/a.jsp"));
    make(QStringLiteral("course/web/css/site.css"));
    record.addOrigins({page});
    QCOMPARE(record.origins(), (QList<Origin>{{page, false}}));
    // The folder takes the place of the file it holds, and covers its tree.
    record.addOrigins({path(QStringLiteral("course/web"))});
    QCOMPARE(record.origins(), (QList<Origin>{{path(QStringLiteral("course/web")), true}}));
    QVERIFY(record.originOf(path(QStringLiteral("course/web/css/site.css"))));
    // A folder beside it with a name that starts alike is not covered.
    QVERIFY(!record.originOf(path(QStringLiteral("course/web2/a.jsp"))));
    // A file inside a followed folder adds nothing.
    record.addOrigins({path(QStringLiteral("course/web/css/site.css"))});
    QCOMPARE(record.origins().size(), 1);
}

void TestFollowedSources::aTargetHasOneSource()
{
    Record record;
    const QString first = make(QStringLiteral("one/Hello.java"));
    const QString second = make(QStringLiteral("two/Hello.java"));
    record.addOrigins({first});
    record.placed(first, {QStringLiteral("/app/WEB-INF/classes/Hello.class")}, followed::stampOf(first));
    QVERIFY(!record.wanted(first, followed::stampOf(first)));
    // Another file added to the same place is its source from now on; the
    // first, which gives nothing else, is followed no more.
    record.addOrigins({second});
    record.placed(second, {QStringLiteral("/app/WEB-INF/classes/Hello.class")}, followed::stampOf(second));
    QCOMPARE(record.origins(), (QList<Origin>{{second, false}}));
}

void TestFollowedSources::deletedTargetsAreNotPlacedAgain()
{
    Record record;
    const QString folder = path(QStringLiteral("site"));
    const QString page = make(QStringLiteral("site/a.jsp"));
    const QString other = make(QStringLiteral("site/b.jsp"));
    record.addOrigins({folder});
    record.placed(page, {QStringLiteral("/app/a.jsp")}, followed::stampOf(page));
    record.placed(other, {QStringLiteral("/app/b.jsp")}, followed::stampOf(other));
    record.removedTarget(QStringLiteral("/app/a.jsp"));
    // Changed or not, the deleted one stays out; the folder is still followed.
    make(QStringLiteral("site/a.jsp"), "changed");
    make(QStringLiteral("site/b.jsp"), "changed too");
    QVERIFY(!record.wanted(page, followed::stampOf(page)));
    QVERIFY(record.wanted(other, followed::stampOf(other)));
    // Dropping the folder again takes it back.
    record.addOrigins({folder});
    QVERIFY(record.wanted(page, followed::stampOf(page)));
}

void TestFollowedSources::wantedOnlyWhenChanged()
{
    Record record;
    const QString page = make(QStringLiteral("a.jsp"), "one");
    QVERIFY(record.wanted(page, followed::stampOf(page)));
    record.placed(page, {QStringLiteral("/app/a.jsp")}, followed::stampOf(page));
    QVERIFY(!record.wanted(page, followed::stampOf(page)));
    make(QStringLiteral("a.jsp"), "one more");
    QVERIFY(record.wanted(page, followed::stampOf(page)));
    // A file that is gone is never wanted: its copy stays as it is.
    QVERIFY(QFile::remove(page));
    QVERIFY(!record.wanted(page, followed::stampOf(page)));
}

void TestFollowedSources::keptAcrossRunsWhateverTheNames()
{
    const QString odd = make(QStringLiteral("it's \"q\" $(touch x)\nline\t.jsp"));
    const QString folder = path(QStringLiteral("课程"));
    make(QStringLiteral("课程/页面.jsp"));
    Record record(path(QStringLiteral("record.json")));
    record.addOrigins({odd, folder});
    record.placed(odd, {QStringLiteral("/app/x.jsp")}, followed::stampOf(odd));
    QVERIFY(record.save());

    Record again(path(QStringLiteral("record.json")));
    QVERIFY(again.load());
    QCOMPARE(again.origins(), record.origins());
    QVERIFY(!again.wanted(odd, followed::stampOf(odd)));
    QVERIFY(again.wanted(path(QStringLiteral("课程/页面.jsp")), followed::stampOf(path(QStringLiteral("课程/页面.jsp")))));
}

void TestFollowedSources::brokenRecordsFollowNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("cut short") << QByteArray("{\"origins\":[{\"path\":\"/a\"");
    QTest::newRow("not an object") << QByteArray("[1,2,3]");
    QTest::newRow("relative and odd paths") << QByteArray("{\"origins\":[{\"path\":\"../etc\"},{\"path\":7}]}");
}

void TestFollowedSources::brokenRecordsFollowNothing()
{
    QFETCH(QByteArray, bytes);
    const QString file = make(QStringLiteral("record.json"), bytes);
    Record record(file);
    record.load();
    QVERIFY(record.origins().isEmpty());
    // And is written anew.
    record.addOrigins({make(QStringLiteral("a.jsp"))});
    QVERIFY(record.save());
    Record again(file);
    QVERIFY(again.load());
    QCOMPARE(again.origins().size(), 1);
}

QTEST_GUILESS_MAIN(TestFollowedSources)
#include "tst_followedsources.moc"
