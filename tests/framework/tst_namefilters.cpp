/*
 * Checks nameFilter, which builds an entry from a type label and its patterns. The entry holds the
 * label, the patterns it lets through, with repeats removed and "*.*" turned into "*", and the
 * filter string handed to Qt; qtPatternsOf reads that string back. A second test puts two entries
 * on a widget-based QFileDialog through setNameFilters. It checks that the type list shows the
 * bare labels and that choosing one makes the dialog's file model match that entry's patterns.
 */
#include "framework/NameFilters.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>

// File-dialog entries: what Qt is given, what the type list shows, and which
// names a real dialog then lets through.
class TestNameFilters : public QObject
{
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void dialogShowsLabelsAndListsTheirFiles_data();
    void dialogShowsLabelsAndListsTheirFiles();
};

void TestNameFilters::entry_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QStringList>("letThrough");
    QTest::addColumn<QString>("qtFilter");

    // The label already ends in exactly its patterns, so Qt is given the label unchanged.
    QTest::newRow("label shows its pattern") << "JSP Files (*.jsp)" << QStringList{"*.jsp"} << QStringList{"*.jsp"}
                                             << "JSP Files (*.jsp)";
    // Qt gets "*" rather than "*.*", so names with no dot, such as notes, pass; the pattern list
    // is appended because the label's own no longer matches it.
    QTest::newRow("all files lets dotless names through")
        << "所有文件(*.*)" << QStringList{"*.*"} << QStringList{"*"} << "所有文件(*.*) (*)";
    QTest::newRow("label without patterns") << "Brewdeck" << QStringList{"*.bdk"} << QStringList{"*.bdk"}
                                            << "Brewdeck (*.bdk)";
    // The label's list differs from the patterns, so the full list is appended after the label.
    QTest::newRow("label shows other patterns") << "Pages (*.jsp)" << QStringList{"*.jsp", "*.jspf"}
                                                << QStringList{"*.jsp", "*.jspf"} << "Pages (*.jsp) (*.jsp *.jspf)";
    // Both patterns let the same names through, leaving one "*", which the label already shows.
    QTest::newRow("repeated pattern once") << "Any (*)" << QStringList{"*", "*.*"} << QStringList{"*"} << "Any (*)";
}

void TestNameFilters::entry()
{
    QFETCH(QString, label);
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, letThrough);
    QFETCH(QString, qtFilter);

    const fw::NameFilter filter = fw::nameFilter(label, patterns);
    QCOMPARE(filter.label, label);
    QCOMPARE(filter.patterns, letThrough);
    QCOMPARE(filter.qtFilter, qtFilter);
    // Reading the Qt string back gives the same patterns the entry holds.
    QCOMPARE(fw::qtPatternsOf(filter.qtFilter), letThrough);
}

void TestNameFilters::dialogShowsLabelsAndListsTheirFiles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("document type") << "Brewdeck Files (*.bdk)" << QStringList{"lesson.bdk"};
    QTest::newRow("all files") << "所有文件(*.*)" << QStringList{"lesson.bdk", "notes", "page.jsp"};
}

void TestNameFilters::dialogShowsLabelsAndListsTheirFiles()
{
    QFETCH(QString, type);
    QFETCH(QStringList, listed);

    QFileDialog dialog;
    // The widget-based dialog is needed so its type list and file model exist as child objects to
    // inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    fw::setNameFilters(dialog, {fw::nameFilter(QStringLiteral("Brewdeck Files (*.bdk)"), {QStringLiteral("*.bdk")}),
                                fw::nameFilter(QStringLiteral("所有文件(*.*)"), {QStringLiteral("*.*")})});
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(types);
    QCOMPARE(types->count(), 2);
    QCOMPARE(types->itemText(0), QStringLiteral("Brewdeck Files (*.bdk)"));
    // The list shows the label alone, even though the string Qt was given for this entry has "(*)"
    // appended.
    QCOMPARE(types->itemText(1), QStringLiteral("所有文件(*.*)"));

    // A type is chosen by what the list shows; the dialog's file model then
    // matches names with the entry's patterns.
    dialog.selectNameFilter(type);
    QCOMPARE(types->currentText(), type);
    auto *files = dialog.findChild<QFileSystemModel *>();
    QVERIFY(files);
    QStringList shown;
    // Names are matched against the model's filters directly, so no files need exist on disk.
    for (const char *name : {"lesson.bdk", "notes", "page.jsp"}) {
        if (QDir::match(files->nameFilters(), QLatin1String(name)))
            shown << QLatin1String(name);
    }
    QCOMPARE(shown, listed);
}

QTEST_MAIN(TestNameFilters)
#include "tst_namefilters.moc"
