/*
 * Holds at most one document, made by the factory and given a frame through createFrame, which
 * does nothing here. openDocumentFile reuses that document after offering to save it, or else
 * makes it, then runs the new or open step. After a failed open it decides whether to close the
 * document, restore its flag or start it afresh. When the document closes it calls removeDocument,
 * which clears the guarded pointer.
 */
#include "framework/DocumentTemplate.h"

#include "framework/CommandIds.h"
#include "framework/Document.h"
#include "framework/DocumentView.h"
#include "framework/StringTable.h"

namespace fw {

DocumentTemplate::DocumentTemplate(DocumentType type, DocumentFactory makeDocument)
    : m_type(std::move(type)), m_makeDocument(std::move(makeDocument))
{
}

DocumentTemplate::~DocumentTemplate()
{
    // Unhooks the document so that it does not reach back into a template that is being destroyed.
    if (m_document)
        m_document->setDocTemplate(nullptr);
}

Document *DocumentTemplate::document() const
{
    return m_document;
}

void DocumentTemplate::setDefaultTitle(Document *document) const
{
    QString title = m_type.docName;
    if (title.isEmpty())
        title = StringTable::load(ids::IDS_UNTITLED);
    document->setTitle(title);
}

bool DocumentTemplate::createFrame(Document *)
{
    return true;
}

Document *DocumentTemplate::createDocumentWithFrame()
{
    // Only one document exists at a time, so a second request gets null.
    if (m_document)
        return nullptr;
    Document *document = m_makeDocument();
    if (!document)
        return nullptr;
    document->setDocTemplate(this);
    if (!createFrame(document)) {
        // Deleted directly, because it never became m_document and no close step has run for it.
        delete document;
        return nullptr;
    }
    m_document = document;
    return document;
}

Document *DocumentTemplate::openDocumentFile(const QString &path, bool makeVisible)
{
    Document *document = m_document;
    bool created = false;
    if (document) {
        if (!document->saveModified())
            return nullptr;
    } else {
        document = createDocumentWithFrame();
        if (!document)
            return nullptr;
        created = true;
    }

    if (path.isEmpty()) {
        setDefaultTitle(document);
        if (!document->onNewDocument()) {
            if (created)
                document->onCloseDocument();
            return nullptr;
        }
    } else {
        const bool wasModified = document->isModified();
        // The document marks itself modified once it has begun to read, so a
        // failure that leaves it unmarked left its contents untouched.
        document->setModifiedFlag(false);
        if (!document->onOpenDocument(path)) {
            // Three outcomes: a document made just now is closed, an untouched one gets its old
            // flag back, and a half-read one is made a new untitled document and shown. In every
            // case the call returns null.
            if (created) {
                document->onCloseDocument();
            } else if (!document->isModified()) {
                document->setModifiedFlag(wasModified);
            } else {
                setDefaultTitle(document);
                if (!document->onNewDocument())
                    document->onCloseDocument();
                else
                    initialUpdate(document, makeVisible);
            }
            return nullptr;
        }
        document->setPathName(path);
    }
    initialUpdate(document, makeVisible);
    return document;
}

void DocumentTemplate::initialUpdate(Document *document, bool)
{
    // Views are told only after the document's new or open step, so they show the finished
    // contents.
    for (DocumentView *view : document->views())
        view->onInitialUpdate();
}

void DocumentTemplate::closeAllDocuments()
{
    if (m_document)
        m_document->onCloseDocument();
}

void DocumentTemplate::destroyFrame(Document *)
{
}

void DocumentTemplate::removeDocument(Document *document)
{
    if (document == m_document)
        m_document = nullptr;
}

} // namespace fw
