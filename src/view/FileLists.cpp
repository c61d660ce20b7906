#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/StringTable.h"
#include "model/BrewdeckDoc.h"
#include "model/WebApp.h"
#include "model/WebLayout.h"
#include "platform/FolderListing.h"
#include "res/resource.h"
#include "view/MessageText.h"

#include <QListWidget>
#include <QTimer>

#include <utility>

namespace {

// One line of a list: a file by its path below the list's folder. Its whole
// path, folder and all, is its tooltip and what a screen reader says after
// its name, and where a command on the selection finds it. Worked out when
// asked, so a list of many thousands costs no more than one of names.
class FileItem : public QListWidgetItem
{
public:
    FileItem(const QString &name, const QString &folder) : QListWidgetItem(name), m_folder(folder) {}

    QVariant data(int role) const override
    {
        if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole || role == CBrewdeckView::kFilePathRole)
            return QString(m_folder + QLatin1Char('/') + text());
        return QListWidgetItem::data(role);
    }

private:
    const QString m_folder;
};

void showNames(QListWidget *list, const QString &folder, const QStringList &names)
{
    if (!list)
        return;
    // Every item is one line of plain text; telling the list so spares it
    // measuring each one, which with many thousands of files takes longer
    // than reading the folder.
    list->setUniformItemSizes(true);
    for (const QString &name : names)
        list->addItem(new FileItem(name, folder));
}

} // namespace

void CBrewdeckView::fillList(QListWidget *list, const QString &folder, const QString &wildcard, QStringList &leftOut)
{
    QList<QByteArray> notUtf8;
    const QStringList names = platform::listMatchingFiles(folder + QLatin1Char('/') + wildcard, &notUtf8);
    for (const QByteArray &name : notUtf8)
        leftOut << folder + QLatin1Char('/') + platform::shownName(name);
    showNames(list, folder, names);
}

void CBrewdeckView::fillListFromTree(QListWidget *list, const QString &folder, const QString &wildcard,
                                     const QStringList &skipTopFolders, QStringList &leftOut)
{
    platform::TreeOptions options;
    options.wildcard = wildcard;
    options.skipTopFolders = skipTopFolders;
    QStringList names;
    for (const platform::TreeEntry &entry : platform::walkTree(folder, options).entries) {
        if (entry.kind == platform::TreeEntry::Kind::File)
            names << entry.relativePath;
        else if (entry.kind == platform::TreeEntry::Kind::NotUtf8)
            leftOut << folder + QLatin1Char('/') + entry.relativePath;
    }
    showNames(list, folder, names);
}

void CBrewdeckView::reportLeftOut(const QStringList &leftOut)
{
    QStringList fresh;
    for (const QString &path : leftOut) {
        if (!m_reportedLeftOut.contains(path))
            fresh << path;
    }
    if (fresh.isEmpty())
        return;
    for (const QString &path : fresh)
        m_reportedLeftOut.insert(path);
    // Told after the update has finished and the window shows the lists.
    QTimer::singleShot(0, this, [fresh] {
        fw::Application::messageBox(fw::StringTable::load(IDP_NAMES_NOT_LISTED).arg(viewtext::boundedList(fresh)));
    });
}

void CBrewdeckView::onUpdate(fw::View *)
{
    const CWebApp *app = webApp();

    for (QListWidget *list : {m_listJsp, m_listClass, m_listJar}) {
        if (list)
            list->clear();
    }
    if (!app)
        return;

    // The lists are read afresh from the folders every time, each as the
    // layout has it: pages in subfolders and classes in their package
    // folders by their path, never what lies in a folder the server does not
    // serve (WEB-INF, META-INF); JARs from the lib folder itself, the only
    // ones the server loads.
    QStringList leftOut;
    const std::pair<QListWidget *, weblayout::List> lists[] = {
        {m_listJsp, weblayout::List::Pages},
        {m_listClass, weblayout::List::Classes},
        {m_listJar, weblayout::List::Jars},
    };
    for (const auto &[list, kind] : lists) {
        const weblayout::ListRow &row = weblayout::rowOf(kind);
        const QString folder = weblayout::pathIn(app->GetAppDir(), row.folder);
        const QString wildcard = QString::fromLatin1(row.pattern);
        if (row.wholeTree)
            fillListFromTree(list, folder, wildcard, weblayout::unservedFoldersIn(row.folder), leftOut);
        else
            fillList(list, folder, wildcard, leftOut);
    }

    // The edits take the record's values once, with the lists filled.
    showRecord();
    reportLeftOut(leftOut);
}

void CBrewdeckView::showRecord()
{
    const CWebApp *app = webApp();
    if (!app)
        return;
    m_strAppName = app->GetName();
    m_strHomePage = app->GetHomePage();
    updateData(false);
}
