#pragma once

#include <QPointer>
#include <QString>

#include <functional>

namespace fw {

class Document;

// What a document template tells about its type of document.
struct DocumentType
{
    QString windowTitle;     // the title part of the main window's caption
    QString docName;         // root of an untitled document's name; empty gives the framework's own
    QString fileNewName;     // the type's name in a list of new-document types
    QString filterName;      // the type's entry in the Open and Save As dialogs
    QString filterExt;       // the document extension, with its dot
    QString regFileTypeId;   // the registered file type's id, also the automation class's
    QString regFileTypeName; // the readable name of the registered file type
};

// Binds a document class to its document type for a program with one
// document at a time: the first new or opened document is made, every later
// one reuses it. On its own it keeps a document without any window; the
// widget side (SingleDocTemplate) gives the document its frame and view.
class DocumentTemplate
{
public:
    using DocumentFactory = std::function<Document *()>;

    DocumentTemplate(DocumentType type, DocumentFactory makeDocument);
    virtual ~DocumentTemplate();
    DocumentTemplate(const DocumentTemplate &) = delete;
    DocumentTemplate &operator=(const DocumentTemplate &) = delete;

    const DocumentType &documentType() const { return m_type; }

    Document *document() const;

    // An empty path makes the document new; otherwise the file is opened into
    // it. Offers to save a modified document first. Null when it fails, in
    // which case a message has been shown where there is one to show.
    Document *openDocumentFile(const QString &path, bool makeVisible = true);

    // Makes a document (with its frame and view, where there are windows)
    // without running its new or open step; for automation clients, which get
    // a hidden frame.
    Document *createDocumentWithFrame();

    void closeAllDocuments();

    // Called by the document while it closes.
    virtual void destroyFrame(Document *document);
    void removeDocument(Document *document);

protected:
    // Makes the new document's frame and view; false, with the failure
    // reported, when it cannot. Without windows there is nothing to make.
    virtual bool createFrame(Document *document);
    // Gives the document's views their initial update and shows its frame if
    // asked.
    virtual void initialUpdate(Document *document, bool makeVisible);

private:
    void setDefaultTitle(Document *document) const;

    DocumentType m_type;
    DocumentFactory m_makeDocument;
    // Guarded: the document may be deleted by its own close while the
    // template lives.
    QPointer<Document> m_document;
};

} // namespace fw
