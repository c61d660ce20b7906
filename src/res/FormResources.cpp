/*
 * Holds the program's two dialog templates as static tables built on first use, and hands one out
 * by id. The header gives id, caption, font, point size, width and height. Each control row gives
 * kind, id, object name, text, then position and size in dialog units, and after those, where
 * present, style, an image id, the control a label stands by, and the texts a screen reader uses.
 */
#include "res/FormResources.h"

#include "framework/CommandIds.h"
#include "res/resource.h"

namespace res {

namespace {

using fw::ControlKind;

// Every label and frame shares this one id, so only its object name tells it apart from the
// others.
constexpr int IDC_STATIC = -1;

// The lists are 75 units wide and 2 apart: JSP at 14 ends at 89, CLASS starts at 91 and ends at
// 166, JAR starts at 168 and ends at 243, inside the pages frame that runs from 7 to 255.
const fw::DialogResource &workspaceForm()
{
    // Ids -1 are the labels and frames; the rest are the controls the view
    // works with. Three columns of files: JSP (1010) left, CLASS (1005)
    // middle, JAR (1009) right. Each label names the field or list it stands
    // by; glyph buttons carry the name a screen reader says for them.
    static const fw::DialogResource form = {
        IDD_WORKSPACE_FORM, "", "Microsoft Sans Serif", 8, 313, 211,
        {
            {ControlKind::GroupBox, IDC_STATIC, "groupWebApp", "WEB 应用", 7, 7, 299, 54},
            {ControlKind::Label, IDC_STATIC, "labelAppName", "WEB应用名称", 13, 22, 53, 11, fw::AlignRight, 0, IDC_APP_NAME},
            {ControlKind::ReadOnlyEdit, IDC_APP_NAME, "IDC_APP_NAME", "", 74, 22, 192, 12},
            {ControlKind::Label, IDC_STATIC, "labelHomePage", "主页", 13, 39, 53, 11, fw::AlignRight, 0, IDC_HOME_PAGE},
            {ControlKind::ReadOnlyEdit, IDC_HOME_PAGE, "IDC_HOME_PAGE", "", 74, 39, 192, 12},
            {ControlKind::ListBox, IDC_LIST_CLASS, "IDC_LIST_CLASS", nullptr, 91, 95, 75, 85},
            {ControlKind::ListBox, IDC_LIST_JAR, "IDC_LIST_JAR", nullptr, 168, 95, 75, 85},
            {ControlKind::ListBox, IDC_LIST_JSP, "IDC_LIST_JSP", nullptr, 14, 95, 75, 85},
            {ControlKind::Label, IDC_STATIC, "labelJsp", "-JSP 文件", 18, 81, 58, 11, fw::NoStyle, 0, IDC_LIST_JSP, "JSP 文件"},
            {ControlKind::Label, IDC_STATIC, "labelClass", "-CLASS 文件", 95, 81, 58, 11, fw::NoStyle, 0, IDC_LIST_CLASS, "CLASS 文件"},
            {ControlKind::Label, IDC_STATIC, "labelJar", "-JAR 文件", 172, 81, 58, 11, fw::NoStyle, 0, IDC_LIST_JAR, "JAR 文件"},
            {ControlKind::PushButton, IDC_ADD_JSP, "IDC_ADD_JSP", "+", 14, 183, 14, 14, fw::NoStyle, 0, 0,
             "添加 JSP 文件", "选择 JSP 文件，复制到 WEB 应用的文件夹"},
            {ControlKind::PushButton, IDC_ADD_CLASS, "IDC_ADD_CLASS", "+", 90, 183, 14, 14, fw::NoStyle, 0, 0,
             "添加 CLASS 文件", "选择 CLASS 文件，复制到 WEB 应用的类文件夹"},
            {ControlKind::PushButton, IDC_ADD_JAR, "IDC_ADD_JAR", "+", 168, 183, 14, 14, fw::NoStyle, 0, 0,
             "添加 JAR 文件", "选择 JAR 文件，复制到 WEB 应用的库文件夹"},
            {ControlKind::GroupBox, IDC_STATIC, "groupPages", "页面", 7, 67, 248, 137},
            {ControlKind::PushButton, IDC_RUN, "IDC_RUN", "运行", 271, 22, 24, 14, fw::NoStyle, 0, 0, nullptr,
             "在浏览器中打开主页"},
            // Holds no control; named so a screen reader does not announce a bare frame.
            {ControlKind::GroupBox, IDC_STATIC, "groupSide", "", 264, 67, 42, 137, fw::NoStyle, 0, 0, "空白区域"},
            // Overlaps the JSP "+" by one unit.
            {ControlKind::PushButton, IDC_SET_HOME, "IDC_SET_HOME", "H", 27, 183, 14, 14, fw::NoStyle, 0, 0,
             "设为主页", "把 JSP 列表中选中的文件设为主页"},
        },
    };
    // A function-local static, built once on the first call, so the reference stays valid for the
    // rest of the program.
    return form;
}

// A fixed 170 by 62 box; its OK button, from 113 and 50 wide, ends at 163, inside the width.
const fw::DialogResource &aboutBox()
{
    static const fw::DialogResource box = {
        IDD_ABOUTBOX, "关于 Brewdeck", "MS Shell Dlg", 9, 170, 62,
        {
            {ControlKind::Icon, IDC_STATIC, "aboutIcon", nullptr, 14, 14, 20, 20, fw::NoStyle, IDR_MAINFRAME, 0,
             "Brewdeck 程序图标"},
            {ControlKind::Label, IDC_STATIC, "aboutVersion", "Brewdeck, Version 1.0", 42, 14, 114, 8},
            {ControlKind::Label, IDC_STATIC, "aboutNotice", "版权所有 (C) 2026", 42, 26, 114, 8},
            {ControlKind::PushButton, fw::ids::IDOK, "IDOK", "确定", 113, 41, 50, 14, fw::DefaultButton},
        },
    };
    return box;
}

} // namespace

// Each known id returns its own static table; any other id falls out of the switch.
const fw::DialogResource &dialogTemplate(int id)
{
    switch (id) {
    case IDD_WORKSPACE_FORM:
        return workspaceForm();
    case IDD_ABOUTBOX:
        return aboutBox();
    }
    // A shared empty template with id 0 and no controls, so a caller always gets a reference and
    // can tell an unknown id by the 0.
    static const fw::DialogResource none = {0, "", "", 8, 0, 0, {}};
    return none;
}

} // namespace res
