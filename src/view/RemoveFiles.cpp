#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/CommandUi.h"
#include "framework/FrameWindow.h"
#include "framework/StringTable.h"
#include "model/AppReload.h"
#include "model/BrewdeckDoc.h"
#include "model/WebApp.h"
#include "platform/Descriptor.h"
#include "platform/SafePath.h"
#include "platform/Trash.h"
#include "res/resource.h"
#include "view/MessageText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

QString text(int id)
{
    return fw::StringTable::load(id);
}

// One question for the whole set, naming each file.
bool askRemove(const QStringList &names)
{
    const QString question = names.size() == 1
        ? text(IDP_REMOVE_QUESTION).arg(names.constFirst())
        : text(IDP_REMOVE_MANY).arg(QLocale().toString(names.size()), viewtext::boundedList(names));
    QMessageBox box(QMessageBox::Question, fw::Application::appTitle(), question, QMessageBox::Yes | QMessageBox::No,
                    fw::Application::messageParent());
    box.setObjectName(QStringLiteral("removeQuestion"));
    box.button(QMessageBox::Yes)->setText(text(IDS_YES));
    box.button(QMessageBox::No)->setText(text(IDS_NO));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// One file of the set that stayed, and why.
struct Kept
{
    QString name;
    QString why;
};

// Why a file stayed, in words: a link on its way or a file swapped in is
// named as such, not as the system's "invalid argument".
QString keptReason(int error)
{
    switch (error) {
    case ENOENT:
        return text(IDS_REMOVE_GONE);
    case ELOOP:
        return text(IDS_REMOVE_LINK_ON_PATH);
    case platform::kNotTheSameFile:
        return text(IDS_REMOVE_REPLACED);
    default:
        return viewtext::systemError(error);
    }
}

void reportKept(const QList<Kept> &kept)
{
    if (kept.isEmpty())
        return;
    if (kept.size() == 1) {
        fw::Application::messageBox(text(IDP_REMOVE_FAILED).arg(kept.constFirst().name, kept.constFirst().why));
        return;
    }
    QStringList lines;
    for (const Kept &file : kept)
        lines << text(IDS_FAILURE_LINE).arg(file.name, file.why);
    fw::Application::messageBox(
        text(IDP_REMOVE_SOME_FAILED).arg(QLocale().toString(kept.size()), viewtext::boundedList(lines, 10, 200)));
}

// Sets of this many files show their progress, with a cancel button that
// stops before the next file.
constexpr qsizetype kShowProgressFromCount = 200;

} // namespace

QListWidget *CBrewdeckView::activeList() const
{
    if (m_menuList)
        return m_menuList;
    QWidget *focused = focusWidget();
    for (QListWidget *list : {m_listJsp, m_listClass, m_listJar}) {
        if (list && list == focused)
            return list;
    }
    return nullptr;
}

void CBrewdeckView::OnUpdateRemoveFiles(fw::CommandUi &ui)
{
    const QListWidget *list = activeList();
    ui.enable(webApp() && list && !list->selectedItems().isEmpty());
}

void CBrewdeckView::OnRemoveFiles()
{
    RemoveFiles(activeList());
}

void CBrewdeckView::showListMenu(QListWidget *list, const QPoint &globalPos)
{
    fw::FrameWindow *frame = parentFrame();
    if (!frame)
        return;
    QMenu menu(list);
    menu.setObjectName(QStringLiteral("listMenu"));
    QAction *remove = menu.addAction(text(IDS_REMOVE_MENU_ITEM));
    remove->setObjectName(QStringLiteral("removeFiles"));
    remove->setData(ID_FILE_REMOVE);
    remove->setStatusTip(fw::StringTable::prompt(ID_FILE_REMOVE));
    // Shown beside the item; the key itself belongs to the lists.
    remove->setShortcut(QKeySequence(Qt::Key_Delete));
    remove->setShortcutContext(Qt::WidgetShortcut);
    // The command works on this list's selection while its menu is open,
    // wherever the focus went.
    m_menuList = list;
    fw::CommandUi ui(ID_FILE_REMOVE);
    frame->routeUpdate(ui);
    remove->setEnabled(ui.isEnabled());
    const QAction *chosen = menu.exec(globalPos);
    if (chosen == remove)
        frame->executeCommand(ID_FILE_REMOVE);
    m_menuList = nullptr;
    frame->setMessageText(QString());
}

bool CBrewdeckView::RemoveFiles(QListWidget *list)
{
    const CWebApp *app = webApp();
    CBrewdeckDoc *doc = GetDocument();
    if (!app || !doc || !list)
        return false;
    // In the list's order, as the user sees them.
    QStringList names;
    QStringList paths;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        if (!item->isSelected())
            continue;
        names << item->text();
        paths << item->data(kFilePathRole).toString();
    }
    if (names.isEmpty())
        return false;
    // Each file is reached from the application's folder, one folder at a
    // time without following a link, and must still be the file it was when
    // the question was asked: a folder on its way swapped for a link while
    // the question was open leads nowhere else.
    const QString appDir = QDir::cleanPath(app->GetAppDir());
    const platform::Descriptor appFolder(
        ::open(QFile::encodeName(appDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QList<QByteArray> relatives;
    QList<platform::NodeIdentity> identities;
    QList<int> lookErrors;
    for (const QString &path : std::as_const(paths)) {
        const QString clean = QDir::cleanPath(path);
        QByteArray relative;
        platform::NodeIdentity identity;
        int error = 0;
        if (appFolder.get() < 0)
            error = errno;
        else if (!clean.startsWith(appDir + QLatin1Char('/')))
            error = EINVAL;
        else if (relative = QFile::encodeName(clean.mid(appDir.size() + 1));
                 !platform::identityBelow(appFolder.get(), relative, identity))
            error = errno;
        relatives << relative;
        identities << identity;
        lookErrors << error;
    }
    if (!askRemove(names))
        return false;

    platform::TrashOptions options;
    // A trash at the top of a mount is never made where the server serves
    // it: the application, the folder it deploys from, the server's home.
    options.keepOutOf = app->GetServerDirs();

    std::unique_ptr<QProgressDialog> progress;
    if (paths.size() >= kShowProgressFromCount) {
        progress = std::make_unique<QProgressDialog>(QString(), text(IDS_CANCEL), 0, int(paths.size()),
                                                     fw::Application::messageParent());
        progress->setObjectName(QStringLiteral("removeProgress"));
        progress->setWindowTitle(fw::Application::appTitle());
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        progress->show();
    }

    QList<Kept> kept;
    QStringList removed;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (progress) {
            progress->setLabelText(text(IDS_REMOVE_PROGRESS)
                                       .arg(QLocale().toString(i + 1), QLocale().toString(paths.size()), names.at(i)));
            progress->setValue(int(i));
            QCoreApplication::processEvents();
            if (progress->wasCanceled())
                break;
        }
        if (lookErrors.at(i) != 0) {
            kept.append({names.at(i), keptReason(lookErrors.at(i))});
            continue;
        }
        const platform::Descriptor folder(platform::openFolderBelow(appFolder.get(), relatives.at(i)));
        const QByteArray name = platform::lastPart(relatives.at(i));
        // Only what the list showed: a file, or a link, never a folder that
        // has taken the name since.
        struct stat st {};
        if (folder.get() < 0 || ::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            kept.append({names.at(i), keptReason(errno)});
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            kept.append({names.at(i), text(IDS_REMOVE_NOT_A_FILE)});
            continue;
        }
        // Told where the file went, the trash takes back a copy it made of a
        // file that then could not leave its place (an immutable one).
        platform::TrashedFile trashed;
        const int error =
            platform::moveToTrashAt(folder.get(), name, paths.at(i), identities.at(i), options, &trashed);
        if (error != 0) {
            kept.append({names.at(i), keptReason(error)});
            continue;
        }
        removed << paths.at(i);
    }
    progress.reset();

    // A file deleted from the application is followed no more: its
    // learner's file is not placed again at the next save.
    if (followed::Record *record = this->record(); record && !removed.isEmpty()) {
        for (const QString &path : removed)
            record->removedTarget(path);
        saveRecord();
    }

    // One reload for the whole set, once every file of it has left.
    if (std::any_of(removed.cbegin(), removed.cend(),
                    [app](const QString &path) { return appreload::readAtStart(*app, path); }))
        requestReload(*app);

    // The lists show the folders again, once; the home page follows its page.
    const QString homePath = app->GetJspDir() + QLatin1Char('/') + app->GetHomePage();
    if (!app->GetHomePage().isEmpty() && list == m_listJsp && removed.contains(homePath)) {
        const QString fallback = QStringLiteral("index.jsp");
        const QFileInfo index(app->GetJspDir() + QLatin1Char('/') + fallback);
        doc->SetHomePage(index.isFile() ? fallback : QString());
    } else {
        doc->updateAllViews(nullptr);
    }
    reportKept(kept);
    return !removed.isEmpty();
}
