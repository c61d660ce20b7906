#pragma once

#include <QString>
#include <QStringList>

class CBrewdeckDoc;

// The one web application that the program manages inside the server, and
// the folders where its files go. Made whole from the install folder; after
// that, only the home page ever changes, and only its document writes it
// (CBrewdeckDoc::SetHomePage), so every change reaches the views.
class CWebApp
{
public:
    // The install folder has no trailing separator; it is empty for the root
    // folder.
    explicit CWebApp(const QString &installDir);
    virtual ~CWebApp() = default;
    CWebApp(const CWebApp &) = delete;
    CWebApp &operator=(const CWebApp &) = delete;

    QString GetName() const { return m_strName; }
    // The name every install gives its application, which is also its
    // context path on the server ("/brewdeck").
    static QString defaultName();
    QString GetHomePage() const { return m_strHomePage; }
    QString GetClassesDir() const { return m_strClassesDir; }
    QString GetLibDir() const { return m_strLibDir; }
    QString GetJspDir() const { return m_strJspDir; }
    // The application folder, that the server deploys.
    QString GetAppDir() const { return m_strAppDir; }
    // The folders where the server serves or deploys files, or reads them
    // as its own: the application, the folder it deploys applications from,
    // and the server's folder that holds that one. Nothing but the
    // application's own files is ever put there (no trash, for one).
    QStringList GetServerDirs() const { return {m_strAppDir, m_strWebAppsDir, m_strTomcatHome}; }

private:
    friend class CBrewdeckDoc;

    QString m_strTomcatHome;
    QString m_strWebAppsDir;
    QString m_strAppDir;
    QString m_strName;
    // A file name inside the JSP folder; chosen by the user from the JSP list.
    QString m_strHomePage;
    QString m_strClassesDir;
    QString m_strLibDir;
    QString m_strJspDir;
};
