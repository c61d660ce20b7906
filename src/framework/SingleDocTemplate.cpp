/*
 * Makes the template's frame and view through the factories, makes the frame the application's
 * main window when there is none, and takes it down again. createFrame stores the frame that
 * initialUpdate later acts on; destroyFrame detaches the views and defers deleting the frame.
 */
#include "framework/SingleDocTemplate.h"

#include "framework/Application.h"
#include "framework/CommandIds.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"
#include "framework/View.h"

namespace fw {

SingleDocTemplate::SingleDocTemplate(DocumentType type, DocumentFactory makeDocument,
                                     FrameFactory makeFrame, ViewFactory makeView)
    : DocumentTemplate(std::move(type), std::move(makeDocument)),
      m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView))
{
}

SingleDocTemplate::~SingleDocTemplate()
{
    // The frame is told the template is gone, so it no longer points back at it.
    if (m_frame)
        m_frame->setDocTemplate(nullptr);
}

FrameWindow *SingleDocTemplate::frame() const
{
    return m_frame;
}

FrameWindow *SingleDocTemplate::createNewFrame(Document *document)
{
    FrameWindow *frame = m_makeFrame();
    if (!frame)
        return nullptr;
    frame->setDocTemplate(this);
    View *view = m_makeView();
    if (view) {
        frame->setView(view);
        document->addView(view);
    }
    if (!frame->onCreate()) {
        delete frame;
        return nullptr;
    }
    // Connected only once onCreate succeeded, so the title follows each change of the document's
    // title.
    QObject::connect(document, &Document::titleChanged, frame, &FrameWindow::updateFrameTitle);
    return frame;
}

bool SingleDocTemplate::createFrame(Document *document)
{
    FrameWindow *frame = createNewFrame(document);
    if (!frame) {
        Application::reportMessage(ids::IDP_FAILED_TO_CREATE_DOC);
        return false;
    }
    // m_frame is a QPointer and turns null if the frame is deleted elsewhere.
    m_frame = frame;
    if (Application *app = Application::current(); app && !app->mainWindow())
        app->setMainWindow(frame);
    return true;
}

void SingleDocTemplate::initialUpdate(Document *document, bool makeVisible)
{
    initialUpdateFrame(m_frame, document, makeVisible);
}

void SingleDocTemplate::initialUpdateFrame(FrameWindow *frame, Document *document, bool makeVisible)
{
    if (!frame || !document)
        return;
    DocumentTemplate::initialUpdate(document, makeVisible);
    frame->updateFrameTitle();
    if (makeVisible)
        frame->show();
}

void SingleDocTemplate::destroyFrame(Document *document)
{
    // Only this template's document with a live frame is handled; a second call finds m_frame null
    // and returns.
    if (document != this->document() || !m_frame)
        return;
    FrameWindow *frame = m_frame;
    m_frame = nullptr;
    // The views leave the document before the frame is hidden, so the document keeps no view of a
    // frame that is about to go.
    for (DocumentView *view : document->views())
        document->removeView(view);
    frame->hide();
    frame->setDocTemplate(nullptr);
    // Deleted once control returns to the event loop, not in the middle of a call that may come
    // from the frame.
    frame->deleteLater();
}

} // namespace fw
