/*
 * Builds the about box from its dialog resource, sized in dialog units of the resource's font, and
 * shows it modally for the application's about command.
 */
#include "app/AboutDlg.h"

#include "app/BrewdeckApp.h"
#include "framework/CommandIds.h"
#include "framework/DialogUnits.h"
#include "framework/FormBuilder.h"
#include "res/FormResources.h"
#include "res/FrameResources.h"
#include "res/resource.h"

CAboutDlg::CAboutDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    const fw::DialogResource &dialog = res::dialogTemplate(IDD_ABOUTBOX);
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    setWindowTitle(QString::fromUtf8(dialog.caption));
    setFont(fw::dialogFont(dialog));
    // Measured from the font just set, so setFont must come first.
    const fw::DialogUnits units(font());
    setFixedSize(units.size(dialog.width, dialog.height));
    setWindowIcon(res::loadIcon(IDR_MAINFRAME));

    // The callback gets the id of a control that was activated, and only OK accepts the dialog.
    const fw::FormControls controls = fw::buildForm(this, units, dialog, &res::loadIcon, [this](int id) {
        if (id == fw::ids::IDOK)
            accept();
    });
    if (QWidget *ok = controls.byId(fw::ids::IDOK))
        ok->setFocus();
}

CAboutDlg::~CAboutDlg() = default;

void CBrewdeckApp::OnAppAbout()
{
    // exec blocks until the dialog closes, and the dialog is destroyed on return.
    CAboutDlg dialog(fw::Application::messageParent());
    dialog.exec();
}
