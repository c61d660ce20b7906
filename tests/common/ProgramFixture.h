#pragma once

#include "app/BrewdeckApp.h"
#include "TestSupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class CBrewdeckDoc;
class CBrewdeckView;
class CMainFrame;
class QListWidget;

namespace testsupport {

// The program run in the test's own process through its own start-up: the
// first document is the start, with its command line, and makes the
// application's settings and document template, the main frame and the view.
// It runs in a sandboxed home of its own and from an install folder that is
// the one given, used as it is, or else a temporary one whose web application
// folders exist, empty. The test executable is not the program, so nothing is
// registered for the user. Needs the QApplication.
class ProgramFixture
{
public:
    explicit ProgramFixture(const QString &installDir = QString());
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture &) = delete;
    ProgramFixture &operator=(const ProgramFixture &) = delete;

    bool isValid() const;

    // The New command. The first document is the start without a file: it
    // makes the frame and the view, shows the frame and lets it take
    // dropped files. False when the document, frame or view is missing.
    bool newDocument();
    // Opens a document file as the Open command does once a file is chosen;
    // as the first document, it is the start with that file on the command
    // line, and no new document is made.
    bool openDocument(const QString &path);
    // Waits until the main window shows and makes it the active window, so
    // that keys reach it; false when it does not come.
    bool activateFrame();
    // Closes what a failed check may have left open (modal dialogs, a menu),
    // so that it does not block the next test.
    void closeLeftoverWindows();
    // Ends the run as the user does, by closing the main window, and leaves
    // the application as the program does after its event loop.
    void end();

    CBrewdeckApp &app() { return m_app; }
    CMainFrame *frame() const;
    CBrewdeckView *view() const;
    CBrewdeckDoc *document() const;

    SandboxedHome &home() { return m_home; }
    QString installDir() const { return m_installDir; }
    QString tomcatHome() const;
    QString appDir() const;
    QString classesDir() const;
    QString libDir() const;
    QString trashDir() const;

    // The workspace form's controls, found by object name.
    QListWidget *list(const char *objectName) const;
    QStringList items(const char *objectName) const;
    QString editText(const char *objectName) const;
    // Selects the list's item with this text; false when there is none.
    bool select(const char *listName, const QString &text) const;
    QString selected(const char *listName) const;
    // Clicks the form's button, which routes its id through the frame.
    void click(const char *buttonName) const;
    // Whether the command is enabled, as its update handler says right now.
    bool commandEnabled(int id) const;

    // The one driver that answers the program's dialogs, made on first use:
    // from then on a dialog that no answer was queued for is rejected and
    // recorded. Before that, a modal dialog waits as it would for a user.
    DialogDriver &dialogs();

private:
    // The program's start-up with this command line.
    bool start(const QStringList &arguments);
    bool started() const;

    SandboxedHome m_home;
    QTemporaryDir m_ownInstallDir;
    QString m_installDir;
    CBrewdeckApp m_app;
    std::unique_ptr<DialogDriver> m_dialogs;
    bool m_startedUp = false;
    bool m_ended = false;
};

} // namespace testsupport
