/*
 * A view reaches its document through a guarded pointer the document sets, and leaves the
 * document's list when destroyed. The document's notices reach onUpdate, which by default
 * repaints.
 */
#include "framework/View.h"

#include "framework/CommandIds.h"
#include "framework/Document.h"
#include "framework/FrameWindow.h"

namespace fw {

View::View(QWidget *parent) : QWidget(parent)
{
    // A frame with one pane has nowhere else to move the focus to.
    onCommand(ids::ID_NEXT_PANE, [] {});
    onCommand(ids::ID_PREV_PANE, [] {});
}

View::~View()
{
    if (m_document)
        m_document->removeView(this);
}

Document *View::document() const
{
    return m_document;
}

void View::setDocument(Document *document)
{
    m_document = document;
}

FrameWindow *View::parentFrame() const
{
    // The nearest FrameWindow among the ancestors is found, so the view may sit inside other
    // widgets; null when there is none.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *frame = qobject_cast<FrameWindow *>(w))
            return frame;
    }
    return nullptr;
}

void View::onInitialUpdate()
{
    onUpdate(nullptr);
}

void View::onDocumentUpdate(DocumentView *sender)
{
    // A sender that is not a View becomes null and is handled as no sender.
    onUpdate(dynamic_cast<View *>(sender));
}

void View::onUpdate(View *)
{
    update();
}

} // namespace fw
