#pragma once

#include "framework/Document.h"
#include "model/WebApp.h"
#include "model/WebService.h"

#include <memory>

// The program's document. Its only content is the web application record,
// built afresh by every new document; document files store nothing, so a
// document opened from a file keeps whatever record it had (none at all when
// the program started with a file). The record changes only through the
// document's operations, each of which ends in one update of the views.
class CBrewdeckDoc : public fw::Document
{
    Q_OBJECT

public:
    CBrewdeckDoc();
    ~CBrewdeckDoc() override;

    bool onNewDocument() override;
    void onCloseDocument() override;
    void serialize(QIODevice &file, bool storing) override;

    // Null while the document has no web application.
    const CWebApp *webApp() const { return m_pWebApp.get(); }

    // Makes the page (a file name inside the JSP folder) the application's
    // home page and shows it in the views; false without a web application.
    // A sender shows it itself and is not updated.
    bool SetHomePage(const QString &page, fw::DocumentView *sender = nullptr);

    // Makes or refreshes the user's own server base, where the application's
    // files go when the install is not the user's to write; empty when it is
    // ready (or is the install's own), otherwise why not.
    QString PrepareServerBase() const;

    // The server that every new document names afresh from the install
    // folder; a document opened from a file keeps what it had.
    WebService &webService() { return m_webService; }

private:
    std::unique_ptr<CWebApp> m_pWebApp;
    WebService m_webService;
};
