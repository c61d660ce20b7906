/*
 * Runs the application inside the test process: construction prepares the install folder, the
 * first newDocument or openDocument runs the program's start-up, and later ones go through the
 * app's own New and Open. The frame, view and document are looked up afresh from the live main
 * window on every call, so they are null until start-up made them. m_home is declared first, so it
 * is set up before the app and outlives it; destruction closes open documents and flushes deferred
 * deletes while the app still exists.
 */
#include "ProgramFixture.h"

#include "app/MainFrame.h"
#include "framework/CommandUi.h"
#include "framework/SingleDocTemplate.h"
#include "model/BrewdeckDoc.h"
#include "model/ServerPaths.h"
#include "view/BrewdeckView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace testsupport {

// m_ownInstallDir is declared before m_installDir, so its path is ready here; the temporary folder
// is made even when a folder is given, and then just stays empty.
ProgramFixture::ProgramFixture(const QString &installDir)
    : m_installDir(installDir.isEmpty() ? m_ownInstallDir.path() : installDir)
{
    if (installDir.isEmpty()) {
        // Both paths derive from m_installDir, for example
        // <tmp>/<kTomcatFolderName>/webapps/brewdeck/WEB-INF/classes; mkpath also creates the
        // folders between.
        for (const QString &dir : {classesDir(), libDir()})
            QDir().mkpath(dir);
    }
}

ProgramFixture::~ProgramFixture()
{
    // After end() the documents have already gone with the frame and exitInstance, so they are not
    // closed a second time.
    if (!m_ended) {
        if (fw::SingleDocTemplate *docTemplate = m_app.docTemplate())
            docTemplate->closeAllDocuments();
    }
    // The frame goes with deleteLater and tells the application when it
    // does; the application must still be there to hear it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ProgramFixture::isValid() const
{
    // The temporary folder is checked even when an install folder was given.
    return m_home.isValid() && m_ownInstallDir.isValid() && QFileInfo(m_installDir).isDir();
}

bool ProgramFixture::newDocument()
{
    // Whichever of the two runs first becomes start-up; start() sets m_startedUp before starting,
    // so a failed start-up is not tried again as start-up.
    if (!m_startedUp)
        return start({});
    m_app.onFileNew();
    return started();
}

bool ProgramFixture::openDocument(const QString &path)
{
    if (!m_startedUp)
        return start({path});
    // openDocumentFile gives null when the file cannot be opened; started() then checks that
    // frame, view and document all exist.
    return m_app.openDocumentFile(path) != nullptr && started();
}

bool ProgramFixture::start(const QStringList &arguments)
{
    m_startedUp = true;
    CBrewdeckApp::StartupOptions options;
    options.arguments = arguments;
    options.installDir = m_installDir;
    options.registerForUser = false;
    return m_app.StartUp(options) && started();
}

bool ProgramFixture::started() const
{
    // Each accessor goes through the one before it, so a missing frame makes view() and document()
    // null as well.
    return frame() && view() && document();
}

bool ProgramFixture::activateFrame()
{
    if (!frame() || !QTest::qWaitForWindowExposed(frame()))
        return false;
    frame()->activateWindow();
    return QTest::qWaitForWindowActive(frame());
}

void ProgramFixture::closeLeftoverWindows()
{
    // At most five stacked modal dialogs are closed, so a dialog that refuses to close cannot loop
    // for ever; the 20 ms wait lets the close take effect before the next one is looked up.
    for (int i = 0; i < 5 && QApplication::activeModalWidget(); ++i) {
        QApplication::activeModalWidget()->close();
        QTest::qWait(20);
    }
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void ProgramFixture::end()
{
    if (CMainFrame *mainFrame = frame())
        mainFrame->close();
    // exitInstance comes after the frame's close, as after the program's event loop; the deferred
    // deletes are then sent so the frame is destroyed now.
    m_app.exitInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_ended = true;
}

CMainFrame *ProgramFixture::frame() const
{
    return qobject_cast<CMainFrame *>(m_app.mainWindow());
}

CBrewdeckView *ProgramFixture::view() const
{
    // Null when the active view is of another class.
    return frame() ? qobject_cast<CBrewdeckView *>(frame()->activeView()) : nullptr;
}

CBrewdeckDoc *ProgramFixture::document() const
{
    return view() ? view()->GetDocument() : nullptr;
}

DialogDriver &ProgramFixture::dialogs()
{
    // Made on first use because the driver's constructor installs an application-wide event
    // filter, and from then on every dialog is answered or rejected.
    if (!m_dialogs)
        m_dialogs = std::make_unique<DialogDriver>();
    return *m_dialogs;
}

QString ProgramFixture::tomcatHome() const
{
    return m_installDir + QLatin1Char('/') + QLatin1String(kTomcatFolderName);
}

QString ProgramFixture::appDir() const
{
    return tomcatHome() + QStringLiteral("/webapps/brewdeck");
}

QString ProgramFixture::classesDir() const
{
    return appDir() + QStringLiteral("/WEB-INF/classes");
}

QString ProgramFixture::libDir() const
{
    return appDir() + QStringLiteral("/WEB-INF/lib");
}

QString ProgramFixture::trashDir() const
{
    return m_home.dataHome() + QStringLiteral("/Trash");
}

QListWidget *ProgramFixture::list(const char *objectName) const
{
    return view() ? view()->findChild<QListWidget *>(QLatin1String(objectName)) : nullptr;
}

QStringList ProgramFixture::items(const char *objectName) const
{
    QStringList texts;
    if (QListWidget *l = list(objectName)) {
        for (int i = 0; i < l->count(); ++i)
            texts << l->item(i)->text();
    }
    return texts;
}

QString ProgramFixture::editText(const char *objectName) const
{
    auto *edit = view() ? view()->findChild<QLineEdit *>(QLatin1String(objectName)) : nullptr;
    // A placeholder naming the missing control makes a failed comparison show which edit was not
    // found.
    return edit ? edit->text() : QStringLiteral("<no edit %1>").arg(QLatin1String(objectName));
}

bool ProgramFixture::select(const char *listName, const QString &text) const
{
    QListWidget *l = list(listName);
    // Only an exact match counts; of several equal texts, the first is chosen.
    const QList<QListWidgetItem *> found = l ? l->findItems(text, Qt::MatchExactly) : QList<QListWidgetItem *>();
    if (found.isEmpty())
        return false;
    // ClearAndSelect leaves this item as the only selection, while setCurrentItem moves the
    // current item as a click would.
    l->setCurrentItem(found.constFirst(), QItemSelectionModel::ClearAndSelect);
    return true;
}

QString ProgramFixture::selected(const char *listName) const
{
    QListWidget *l = list(listName);
    const QList<QListWidgetItem *> items = l ? l->selectedItems() : QList<QListWidgetItem *>();
    // Empty when there is no list or nothing is selected.
    return items.isEmpty() ? QString() : items.constFirst()->text();
}

void ProgramFixture::click(const char *buttonName) const
{
    // findChild searches the whole widget tree below the view.
    if (auto *button = view() ? view()->findChild<QPushButton *>(QLatin1String(buttonName)) : nullptr)
        button->click();
    else
        qWarning("no button %s on the form", buttonName);
}

bool ProgramFixture::commandEnabled(int id) const
{
    if (!frame())
        return false;
    // The frame routes the update request to the command's handler, which sets the enabled state
    // on the CommandUi; the answer holds only for this moment.
    fw::CommandUi ui(id);
    frame()->routeUpdate(ui);
    return ui.isEnabled();
}

} // namespace testsupport
