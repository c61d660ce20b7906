/*
 * Builds a template's controls on a fixed-size form inside a scroll area, measured in dialog units
 * of the template's font. Button clicks become commands routed through the frame. Data exchange
 * moves values between controls and variables in either direction, and resizeParentToFit sizes the
 * frame to the form.
 */
#include "framework/FormView.h"

#include "framework/FrameWindow.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace fw {

void ddxText(const DataExchange &dx, QLineEdit *edit, QString &value)
{
    if (!edit)
        return;
    // Saving copies the edit's text into value; otherwise value is shown in the edit. A null edit
    // changes neither.
    if (dx.saveAndValidate())
        value = edit->text();
    else
        edit->setText(value);
}

FormView::FormView(const DialogResource &formTemplate, QWidget *parent)
    : View(parent), m_units(dialogFont(formTemplate)), m_scroll(new QScrollArea(this)), m_form(new QWidget)
{
    m_form->setObjectName(QStringLiteral("form"));
    m_form->setFont(dialogFont(formTemplate));
    // Template size in dialog units: a width of 200 with a base width of 8 gives 200 × 8 / 4 = 400
    // pixels.
    m_form->setFixedSize(m_units.size(formTemplate.width, formTemplate.height));

    m_scroll->setObjectName(QStringLiteral("formScrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The form's controls are the tab stops, not the area around them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The form keeps its fixed size, so scroll bars appear when the view is smaller.
    m_scroll->setWidgetResizable(false);
    m_scroll->setWidget(m_form);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // Clicks go through the frame's routing when there is a frame, else to the view's own command
    // table.
    m_controls = buildForm(m_form, m_units, formTemplate, {}, [this](int id) {
        if (FrameWindow *frame = parentFrame())
            frame->routeCommand(id);
        else
            runCommand(id);
    });
}

FormView::~FormView() = default;

QSize FormView::formSize() const
{
    return m_form->size();
}

bool FormView::updateData(bool saveAndValidate)
{
    DataExchange dx(saveAndValidate);
    doDataExchange(dx);
    // Always true: no exchange here reports a validation failure.
    return true;
}

void FormView::onInitialUpdate()
{
    updateData(false);
    onUpdate(nullptr);
}

void FormView::doDataExchange(DataExchange &)
{
}

void FormView::resizeParentToFit(bool shrinkOnly)
{
    FrameWindow *frame = parentFrame();
    if (!frame)
        return;
    // View 500×400 with form 400×300 gives an extra of 100×100, and the frame shrinks by 100 each
    // way. A negative extra grows the frame only when shrinkOnly is false.
    const QSize extra = size() - formSize();
    QSize frameSize = frame->size();
    if (extra.width() > 0 || !shrinkOnly)
        frameSize.rwidth() -= extra.width();
    if (extra.height() > 0 || !shrinkOnly)
        frameSize.rheight() -= extra.height();
    if (frameSize != frame->size())
        frame->resizeFrame(frameSize);
}

} // namespace fw
