#pragma once

#include "framework/FormView.h"
#include "model/FollowedSources.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace fw {
struct NameFilter;
}

namespace platform {
class FolderWatch;
}

namespace javacompiler {
class JavaCompiler;
struct Result;
} // namespace javacompiler

class CBrewdeckDoc;
class CServerOutputWnd;
class WebService;
class CWebApp;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QListWidget;
class QListWidgetItem;

// The program's one view: a fixed form, made from its template
// IDD_WORKSPACE_FORM, with the web application's name and
// home page, its JSP, CLASS and JAR files, and the buttons that add files,
// pick the home page and browse it. It also handles the web service commands
// and owns the running flag that enables them. One view serves every
// document, so the flag survives New and Open.
class CBrewdeckView : public fw::FormView
{
    Q_OBJECT

public:
    CBrewdeckView();
    ~CBrewdeckView() override;

    CBrewdeckDoc *GetDocument() const;

    // The role under which each line of the three lists gives the whole
    // path of its file.
    static constexpr int kFilePathRole = Qt::UserRole + 1;

    void onInitialUpdate() override;
    // Shows the document's record and reads the three lists afresh from
    // their folders.
    void onUpdate(fw::View *sender) override;

    // Lets the user choose files with an open dialog of the given entries,
    // the first one selected, and adds them; true only when a file was
    // chosen and really copied.
    bool CopyFileInto(const QList<fw::NameFilter> &filters);
    // Adds files and folders to the web application, each file where the
    // server looks for its kind and a folder's tree by its relative paths.
    // Asks once about every file it would replace, tells once what could not
    // be added, and ends in one update of the views when anything was
    // copied; true then. The set is placed on a thread of its own while the
    // window goes on drawing; a long walk shows its progress, with a cancel.
    bool AddFiles(const QStringList &paths);

    // The compiler of the learner's Java sources, made when first needed;
    // null without a known server (whose JDK and JAR it runs from).
    javacompiler::JavaCompiler *javaCompiler();

    // Whether the learner's files are followed as they are saved ("自动同步").
    bool autoSync() const { return m_autoSync; }
    // Places again what changed in the learner's files since they were
    // placed, and what is new in their folders ("同步").
    void SyncNow();

    // The kinds of file that the three "+" buttons add.
    enum class FileKind { Jsp, Class, Jar };
    void AddFileOfKind(FileKind kind);
    // The entries of the "+" button's open dialog, its own kind first.
    static QList<fw::NameFilter> addFilters(FileKind kind);

    // Moves the files of the list's selected lines to the trash after one
    // question naming them, reloads the application when it loses a file
    // it reads at start, tells once what could not be moved, and ends in
    // one update of the views; true when any file left. The home page goes
    // back to index.jsp when its own page leaves, or to none when that one
    // is gone too.
    bool RemoveFiles(QListWidget *list);

    // Button and command handlers.
    void OnAddJsp();
    void OnAddClass();
    void OnAddJar();
    void OnRun();
    void OnSetHome();
    void OnRemoveFiles();
    void OnUpdateRemoveFiles(fw::CommandUi &ui);
    void OnWebStart();
    void OnWebStop();
    void OnUpdateWebStart(fw::CommandUi &ui);
    void OnUpdateWebStop(fw::CommandUi &ui);
    void OnViewServerOutput();
    void OnWebAutoSync();
    void OnUpdateWebAutoSync(fw::CommandUi &ui);
    void OnWebSync();
    void OnUpdateWebSync(fw::CommandUi &ui);
    void OnUpdateViewServerOutput(fw::CommandUi &ui);

    // The server's output window, made on first use; null while there is no
    // server to follow, or, without CREATE, while it was never made.
    CServerOutputWnd *ServerOutputWindow(bool create);
    // Looks whether this home's server runs, and if so shows the web service
    // as started; nothing while a stop is being seen through.
    void CheckServerRunning();

protected:
    void doDataExchange(fw::DataExchange &dx) override;
    // Files dropped on the form are added; dropped documents are opened.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // The frame's showing and activation look for a server already running.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Asks the running application to reload once, and says so when it cannot.
    void requestReload(const CWebApp &app);
    // How a set is added: chosen or dropped by the learner, or placed again
    // because the learner's files changed (no question: each file replaces
    // its own earlier copy; what goes wrong is told in the server's output).
    struct AddMode
    {
        bool following = false;
        std::function<bool(const QString &source)> only;
    };
    bool addSet(const QStringList &paths, const AddMode &mode);
    // Tells of a set placed again that not all went well: in the server's
    // output, which shows itself without taking the keyboard.
    void tellFollowing(const QStringList &lines);
    // The record of where the files came from, for the document's
    // application; (re)read when the application changes.
    followed::Record *record();
    void saveRecord();
    // Reads whether to follow, follows the record's origins and places what
    // changed meanwhile; once the document's application is known.
    void startFollowing();
    // Follows the folders of the record's origins from now on.
    void watchOrigins();
    void watchTree(const QString &folder);
    void followedChanged(const QString &folder, const QString &name, bool isFolder);
    // Tells in the server's output what a compile said; a set that did not
    // compile is told in one message too, which offers that window (ASK),
    // or by showing that window.
    void showCompileOutcome(const javacompiler::Result &result, qsizetype sourceCount, bool ask);
    const CWebApp *webApp() const;
    QStringList chooseFiles(const QList<fw::NameFilter> &filters);
    // Fills a list from its folder, or from the folder's whole tree by
    // relative paths, and notes the names left out of it.
    void fillList(QListWidget *list, const QString &folder, const QString &wildcard, QStringList &leftOut);
    void fillListFromTree(QListWidget *list, const QString &folder, const QString &wildcard,
                          const QStringList &skipTopFolders, QStringList &leftOut);
    // Tells once about names the lists leave out (names that are not UTF-8).
    void reportLeftOut(const QStringList &leftOut);

    void bindCommands();
    void bindLists();
    // Writes the record's name and home page to the edits, and only those.
    void showRecord();
    // The list that a command on the selection works on: the one of the
    // three that has the keyboard focus, else none.
    QListWidget *activeList() const;
    void showListMenu(QListWidget *list, const QPoint &globalPos);
    // Hears the document's web service: its failures go to the output window.
    void ConnectWebService();

    // Whether the web service was started last (not the server's real state).
    bool m_bServerRunning = false;
    // What the edits show: the record's, written by every update.
    QString m_strAppName;
    QString m_strHomePage;
    QListWidget *m_listJsp = nullptr;
    QListWidget *m_listClass = nullptr;
    QListWidget *m_listJar = nullptr;
    // The list whose context menu is open.
    QPointer<QListWidget> m_menuList;

    QPointer<CServerOutputWnd> m_serverOutput;
    std::unique_ptr<javacompiler::JavaCompiler> m_compiler;
    // Following the learner's files.
    std::unique_ptr<platform::FolderWatch> m_watch;
    followed::Record m_record;
    QString m_recordApp;
    bool m_autoSync = true;
    bool m_adding = false;
    bool m_syncAgain = false;
    QTimer m_settle;
    QPointer<WebService> m_connectedService;
    QPointer<QObject> m_watchedFrame;

    // Left-out files already reported, by full path, so each is told once.
    QSet<QString> m_reportedLeftOut;
};
