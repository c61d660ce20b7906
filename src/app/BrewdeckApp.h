#pragma once

#include "app/AutomationServer.h"
#include "app/CommandLineInfo.h"
#include "framework/Application.h"

#include <QString>
#include <QStringList>

#include <optional>

class CBrewdeckDoc;

namespace fw {
class SingleDocTemplate;
}

// The application object. Its start-up works out the install folder, starts
// the automation layer, names the settings store, binds document, frame and
// view, registers the document type and then, by the command line, serves one
// automation client without a window, unregisters, or registers and opens the
// main window.
class CBrewdeckApp : public fw::Application
{
public:
    // What a start-up takes from outside. The program's own start takes it
    // all from its process; the tests and benchmarks run the same start-up
    // inside a process of their own.
    struct StartupOptions
    {
        // The command line, without the program's name.
        QStringList arguments;
        // The install folder; unset, the executable's folder.
        std::optional<QString> installDir;
        // Registering the document type, the activation file and the
        // interface description for this user: only an executable that is
        // the program may name itself in them.
        bool registerForUser = true;
    };

    CBrewdeckApp();
    ~CBrewdeckApp() override;

    // The program's start: StartUp with its own command line.
    bool initInstance() override;
    // The one start-up, step by step; false ends the program.
    bool StartUp(const StartupOptions &options);

    // The program speaks Simplified Chinese in every locale, and so do Qt's
    // own dialogs, buttons and context menus in it.
    void InitLanguage();
    QString installDirectory() const override { return m_strInstallDir; }

    void OnAppAbout();

private:
    // The install folder and the executable's own path; false, with the
    // exit code set where the user was told why, when there is no usable one.
    bool FindInstallDirectory(const std::optional<QString> &given);
    // Names the settings store, reads the recent-file list and binds the
    // document, frame and view in the program's one template.
    fw::SingleDocTemplate *InitSettingsAndTemplate();
    // A document, with the presenter of its web service's failures.
    static CBrewdeckDoc *NewDocument();
    // Writes (or, for -Unregister, removes) this user's registration.
    void RegisterForUser(const CCommandLineInfo &cmdInfo, fw::SingleDocTemplate &docTemplate);
    // Offers the class object on the session bus for one client.
    bool ServeAutomation();
    // Runs what the command line asks for; false ends the program.
    bool ProcessShellCommand(CCommandLineInfo &cmdInfo);
    void ShowMainWindow();

    // The executable's folder without a trailing separator; empty for an
    // executable in the root folder.
    QString m_strInstallDir;
    // The class object of the document's automation class.
    AutomationServer m_server;
    // The executable's own path, which registration writes into the desktop
    // entry and the activation file.
    QString m_strExecutable;
};
