/*
 * Gives the framework the program's document type and the texts it shows, the dialogs and messages
 * of the program and of the framework alike. documentType builds the type's captions, file filter
 * and registration names by value. loadStringTable passes one list of id and text pairs to
 * fw::StringTable::insert, with ids from res/resource.h and from fw::ids. Most texts carry
 * numbered placeholders that callers fill with QString::arg. For example, a single failed copy
 * fills IDP_COPY_FAILED with the source path, the target folder and the reason, in that order. A
 * text's placeholders and its callers' arg calls have to change together.
 */
#include "res/StringTableData.h"

#include "framework/CommandIds.h"
#include "framework/StringTable.h"
#include "res/resource.h"

namespace res {

// Builds a fresh value on every call and shares no state with the string table. Its names are
// fixed Latin texts, not entries of the table, so they stay the same whichever texts are loaded.
fw::DocumentType documentType()
{
    // Designated initializers must name the members of fw::DocumentType in their declared order,
    // or the code does not compile. Members left out keep their defaults; docName is set to an
    // empty string explicitly. The pattern in filterName ("*.bdk") and filterExt (".bdk", with its
    // dot) spell the same extension in two places, so a new extension has to go into both. The two
    // registry names are the same text here.
    return {
        .windowTitle = QStringLiteral("Brewdeck"),
        .docName = QString(),
        .fileNewName = QStringLiteral("Brewdeck"),
        .filterName = QStringLiteral("Brewdeck Files (*.bdk)"),
        .filterExt = QStringLiteral(".bdk"),
        .regFileTypeId = QStringLiteral("Brewdeck.Document"),
        .regFileTypeName = QStringLiteral("Brewdeck.Document"),
    };
}

// Everything is inserted in one call from one braced list, so adding a text means adding one pair
// here and its id in res/resource.h. The texts are narrow string literals full of non-ASCII
// characters, so the source file's encoding must match what fw::StringTable::insert expects.
// IDP_RELOAD_FAILED and IDP_INSTALL_DIR_NOT_UTF8 are split into adjacent literals, which the
// compiler joins into one string.
void loadStringTable()
{
    using namespace fw::ids;
    // The using-directive above lets framework ids such as ID_FILE_NEW stand unqualified beside
    // the program's own. A command id's text holds its status-bar prompt, then "\n", then a short
    // name, as in ID_FILE_REMOVE. Texts used as one line of a longer list, such as
    // IDS_FAILURE_LINE ("source": reason), have no line breaks of their own. Numbers are filled in
    // by chained arg calls. For example, SetCopy::progress fills IDS_COPY_PROGRESS_MANY with the
    // file's index plus one, the count and the name, so the third of five files reads "第 3 个文件（共 5
    // 个）". IDS_SOURCE_SIZES takes three byte counts in the order start, read, end.
    fw::StringTable::insert({
        {IDP_OLE_INIT_FAILED, "OLE 初始化失败。请确保 OLE 库是正确的版本。"},
        {ID_WEB_START, "启动WEB服务"},
        {ID_WEB_STOP, "停止WEB服务"},
        {IDS_APP_TITLE, "Brewdeck"},
        {IDS_IDLEMESSAGE, "就绪"},

        // Adding files: the message, then the reason of each failing step.
        {IDP_COPY_FAILED, "无法把文件“%1”复制到“%2”。\n%3"},
        {IDP_COPY_OPEN_SOURCE, "无法读取这个文件：%1"},
        {IDP_COPY_NOT_A_FILE, "它不是一个普通文件。"},
        {IDP_COPY_MAKE_FOLDER, "无法建立文件夹“%1”：%2"},
        {IDP_COPY_TARGET_IS_FOLDER, "目标位置已有一个同名的文件夹“%1”。"},
        {IDP_COPY_CREATE, "无法在文件夹“%1”中写入：%2"},
        {IDP_COPY_TRANSFER, "复制数据时出错：%1"},
        {IDP_COPY_TRASH_OLD, "无法把原有的“%1”移到回收站：%2\n原有的文件保持不变。"},
        {IDP_COPY_PUT_IN_PLACE, "无法把复制好的文件放到“%1”：%2"},
        {IDP_COPY_APP_FOLDER_MISSING, "找不到网络应用程序的文件夹“%1”。\n请先安装服务器运行环境；本程序不会建立服务器的文件夹。"},
        {IDP_COPY_SOURCE_CHANGED, "复制期间这个文件被改动了（%1）。\n复制已取消，目标文件夹保持不变；请在文件不再变化后重试。"},
        {IDP_COPY_NAME_NOT_UTF8, "这个文件的名称不是有效的 UTF-8 编码，无法使用。\n请先把它改为 UTF-8 编码的名称。"},
        {IDP_REPLACE_QUESTION, "文件夹“%1”中已有名为“%2”的文件。\n\n要替换它吗？原有的文件将移到回收站。"},
        {IDS_COPY_PROGRESS, "正在复制“%1”…"},
        {IDS_CANCEL, "取消"},
        {IDS_YES, "是(&Y)"},
        {IDS_NO, "否(&N)"},
        {IDP_NAMES_NOT_LISTED, "下列文件的名称不是有效的 UTF-8 编码，服务器和本程序都无法按名称使用它们，因此没有列出：\n%1\n请把它们改为 UTF-8 编码的名称。"},

        // Adding many files at once, by kind, from dialogs and drops.
        {IDP_ADD_SOME_FAILED, "有 %1 个文件没有添加到网络应用程序，其余的文件已经添加：\n%2"},
        {IDP_REPLACE_MANY, "网络应用程序中已有下列 %1 个文件：\n%2\n\n要替换它们吗？原有的文件将移到回收站。%3"},
        {IDS_REPLACE_MANY_OTHERS, "\n选“否”则保留这些文件，只添加其余的 %1 个文件。"},
        {IDS_COPY_PROGRESS_MANY, "正在复制第 %1 个文件（共 %2 个）：“%3”…"},
        {IDP_CLASS_UNREADABLE, "无法读取这个类文件：%1"},
        {IDP_CLASS_BAD_MAGIC, "它不是 Java 类文件：文件开头没有类文件的标记。"},
        {IDP_CLASS_TRUNCATED, "这个类文件不完整：它在文件头或常量池的中途就结束了。"},
        {IDP_CLASS_BAD_CONSTANT, "这个类文件已损坏：无法从它的常量池中读出类名。"},
        {IDP_CLASS_BAD_NAME, "这个类文件声明的类名无效，不能用作文件夹和文件的名称。"},
        {IDP_CLASS_TOO_LARGE, "这个文件太大，不是服务器能载入的类文件。"},
        {IDP_DROP_LINK_OUTSIDE, "这是一个链接，它指向拖放的文件夹之外或不存在的位置，因此没有复制。"},
        {IDP_DROP_LINK_LOOP, "这是一个指回上级文件夹的链接，会形成循环，因此没有复制。"},
        {IDP_DROP_UNREADABLE, "无法读取这个文件夹：%1"},
        {IDP_DROP_TOO_DEEP, "文件夹嵌套太深，没有复制其中的内容。"},
        {IDP_DROP_TOO_MANY, "这个文件夹中的文件超过 %1 个，不像是一个网络应用程序，因此没有复制任何文件。"},
        {IDP_DROP_HOLDS_APP, "这个文件夹包含网络应用程序本身，或者就在网络应用程序之中，不能复制到网络应用程序里。"},
        {IDP_ADD_OUTSIDE_APP, "目标文件夹“%1”经由链接指向网络应用程序之外，因此没有复制。"},
        {IDP_ADD_SAME_TARGET, "另一个文件也要复制到“%1”，因此没有复制这个文件。"},
        {IDS_FAILURE_LINE, "“%1”：%2"},
        // Removing files from the lists, and the "+" dialogs' entries.
        {IDS_FILTER_WEB_CONTENT, "网页内容（页面、web.xml、标签库、样式表、脚本、图片、文本）"},
        {IDP_REMOVE_QUESTION, "要把“%1”从网络应用程序移到回收站吗？\n\n以后可以从回收站还原它。"},
        {IDP_REMOVE_MANY, "要把下列 %1 个文件从网络应用程序移到回收站吗？\n%2\n\n以后可以从回收站还原它们。"},
        {IDP_REMOVE_FAILED, "无法把“%1”移到回收站：%2。"},
        {IDP_REMOVE_SOME_FAILED, "下列 %1 个文件没有移到回收站，其余的文件已经移走：\n%2"},
        {IDS_REMOVE_NOT_A_FILE, "它已不是一个文件"},
        {IDS_REMOVE_GONE, "它已经不在了，可能已被其他程序移走或删除"},
        {IDS_REMOVE_MENU_ITEM, "删除(&D)"},
        {IDS_REMOVE_PROGRESS, "正在把第 %1 个文件（共 %2 个）移到回收站：“%3”…"},
        {ID_FILE_REMOVE, "把选中的文件移到回收站\n删除"},
        // A reload of the application that could not be asked for.
        {IDP_RELOAD_FAILED, "无法通知服务器重新载入网络应用程序（“%1”：%2）。\n\n"
                            "新的类、JAR 文件和 web.xml 要到重新启动WEB服务后才会生效。"},

        // Bounded lists in messages, and the system's errors in the program's words.
        {IDS_MORE_ITEMS, "…… 还有 %1 个"},
        {IDS_SOURCE_SIZES, "开始时 %1 字节，读到 %2 字节，结束时 %3 字节"},
        {IDS_SYSTEM_ERROR, "系统错误（错误号 %1）"},
        {IDS_ERROR_ACCESS, "权限不足"},
        {IDS_ERROR_NOT_PERMITTED, "不允许这样操作"},
        {IDS_ERROR_NO_ENTRY, "文件或文件夹不存在"},
        {IDS_ERROR_NOT_FOLDER, "路径中有一项不是文件夹"},
        {IDS_ERROR_IS_FOLDER, "这是一个文件夹"},
        {IDS_ERROR_EXISTS, "同名的文件已经存在"},
        {IDS_ERROR_NO_SPACE, "磁盘空间不足"},
        {IDS_ERROR_QUOTA, "超出了磁盘配额"},
        {IDS_ERROR_TOO_BIG, "文件太大"},
        {IDS_ERROR_READ_ONLY, "文件系统是只读的"},
        {IDS_ERROR_CROSS_DEVICE, "不能在两个文件系统之间移动"},
        {IDS_ERROR_IO, "读写设备时出错"},
        {IDS_ERROR_NAME_TOO_LONG, "文件名太长"},
        {IDS_ERROR_LINK_LOOP, "符号链接的层次太多"},
        {IDS_ERROR_TOO_MANY_FILES, "打开的文件太多"},
        {IDS_ERROR_BUSY, "文件或设备正在使用中"},
        {IDS_ERROR_BAD_NAME, "文件名的编码无效"},
        {IDS_ERROR_INVALID, "参数无效"},
        {IDS_ERROR_TOO_MANY_LINKS, "链接太多"},
        {IDS_ERROR_NO_MEMORY, "内存不足"},
        {IDS_ERROR_NOT_SUPPORTED, "文件系统不支持这项操作"},
        {IDS_ERROR_STALE, "文件已失效，请重新打开文件夹"},

        // Dropped folders walked and copied.
        {IDP_DROP_LINK_REPEATED, "这是一个链接，它指向的文件夹已经按另一个路径复制，因此没有再复制一次。"},
        {IDP_DROP_TOO_MANY_FOLDERS, "这个文件夹中的子文件夹超过 %1 个，不像是一个网络应用程序，因此没有复制任何文件。"},
        {IDP_COPY_SOURCE_REPLACED, "查看之后，这个文件被换成了另一个文件或链接，因此没有复制。"},
        {IDS_WALK_PROGRESS, "正在查看拖放的文件夹，已找到 %1 个文件和文件夹…"},
        {IDS_WALK_PROGRESS_NAME, "查看拖放的文件夹"},

        // The web service: a start that failed, as the desktop notification
        // tells it, and an install folder the server cannot run from.
        {IDS_SERVER_START_FAILED, "WEB服务没有启动"},
        {IDS_SERVER_PORT_TAKEN_BY, "端口 %1 已被另一个程序占用：%2（进程号 %3）。请先关闭它，再启动 WEB服务。"},
        {IDS_SERVER_PORT_TAKEN, "端口 %1 已被另一个程序占用。请先关闭它，再启动 WEB服务。"},
        {IDS_SERVER_NO_JAVA, "找不到 Java 运行环境，服务器无法运行：%1"},
        {IDS_SERVER_BAD_CONFIG, "服务器的配置有误，无法启动：%1"},
        {IDS_SERVER_ENDED, "服务器进程在启动过程中结束了：%1"},
        {IDS_SERVER_NO_ANSWER, "服务器在 %1 秒内没有启动完成：%2"},
        {IDS_SERVER_OPEN_LOG, "打开日志"},
        {IDS_SERVER_LOG_AT, "详情见日志：%1"},
        {IDS_SERVER_NO_FOLDER, "无法运行服务器的启动脚本：文件夹“%1”不存在或无法进入。请重新安装服务器运行环境。"},
        {IDS_SERVER_BASE_FAILED, "无法准备你的服务器文件夹“%1”：\n“%2”：%3。\n\n服务器要在这个文件夹中保存它的配置、网页和日志。请确认它所在的磁盘可以写入并且有足够的空间，然后再试。"},
        {IDS_SERVER_BASE_NO_TEMPLATE, "服务器运行环境不完整：找不到“%1”，无法为你准备服务器文件夹。请重新安装 Brewdeck。"},
        {IDP_INSTALL_DIR_NOT_UTF8, "Brewdeck 所在文件夹的路径不是有效的 UTF-8 编码：\n%1\n\n服务器和 Java 都无法在这样的文件夹中运行，本程序也无法使用其中的文件。"
                                   "请把 Brewdeck 移到名称为 UTF-8 编码的文件夹后再启动。"},

        // A stop that sent the secret nowhere, a file whose path changed
        // under a question, a log that is no plain file, a folder not ours.
        {IDS_SERVER_STOP_PORT_HELD_BY, "关闭端口 %1 被另一个程序占用：%2（进程号 %3）。为了不把服务器的关闭密码交给它，WEB服务没有通过这个端口停止服务器，而是直接结束了自己的服务器进程。"},
        {IDS_SERVER_STOP_PORT_HELD, "关闭端口 %1 被另一个程序占用（它可能属于另一个用户）。为了不把服务器的关闭密码交给它，WEB服务没有通过这个端口停止服务器，而是直接结束了自己的服务器进程。"},
        {IDS_SERVER_STOPPED_BY_SIGNAL, "WEB服务已直接结束"},
        {IDS_REMOVE_LINK_ON_PATH, "它所在的路径上有一个文件夹已被替换为链接，为安全起见没有删除"},
        {IDS_REMOVE_REPLACED, "它已被另一个文件替换，没有删除"},
        {IDS_LOG_NOT_A_FILE, "日志文件“%1”不是属于你的普通文件（可能是管道或链接），本次不写入也不读取它。"},
        {IDS_LOG_NOT_USED, "日志没有使用"},
        {IDS_FOLDER_IS_LINK, "它是一个链接"},
        {IDS_FOLDER_NOT_A_FOLDER, "它不是文件夹"},
        {IDS_FOLDER_OTHERS, "它属于另一个用户"},
        {IDS_FOLDER_NOT_OWN, "文件夹“%1”不能使用：%2。\n\nBrewdeck 只使用属于你自己、只有你能访问的文件夹，不会跟随链接。请删除或移走它，然后再试。"},

        // The server's output window, the server found running, and a
        // browser that could not be opened.
        {ID_VIEW_SERVER_OUTPUT, "显示服务器的输出：启动和停止的消息、错误和程序打印的内容\n服务器输出"},
        {IDS_CONSOLE_TITLE, "服务器输出"},
        {IDS_CONSOLE_EMPTY, "还没有服务器输出。\n\n服务器还没有运行过：启动 WEB服务后，服务器写入日志 %1 的内容会显示在这里。"},
        {IDS_CONSOLE_START, "════ 服务器启动 ════"},
        {IDS_CONSOLE_START_AT, "════ 服务器启动（%1）════"},
        {IDS_CONSOLE_ROTATED, "──── 日志文件已被换成新文件，以下是新文件的内容 ────"},
        {IDS_CONSOLE_TRUNCATED, "──── 日志文件被截短了，以下从它新的开头显示 ────"},
        {IDS_CONSOLE_DELETED, "──── 日志文件已被删除；服务器仍写入它的内容照常显示 ────"},
        {IDS_CONSOLE_SKIPPED, "──── 日志增长太快，跳过了 %1 字节，完整内容见日志文件 ────"},
        {IDS_CONSOLE_LINE_CUT, " ……（这一行还有 %1 个字符没有显示，完整内容见日志文件）"},
        {IDS_CONSOLE_COPY, "复制(&C)"},
        {IDS_CONSOLE_OPEN_FOLDER, "打开日志文件夹(&L)"},
        {IDS_CONSOLE_ACC_TEXT, "服务器输出内容"},
        {IDS_CONSOLE_FOLLOWING, "日志：%1"},
        {IDS_CONSOLE_MISSING, "日志 %1 还不存在：服务器还没有运行过"},
        {IDS_CONSOLE_NOTE, "【Brewdeck】%1"},
        {IDS_CONSOLE_ALREADY_RUNNING, "WEB服务已经在运行（进程号 %1），没有再启动一个。"},
        {IDS_CONSOLE_ACC_STATE, "日志状态"},
        {IDP_RUN_OPEN_FAILED, "无法在浏览器中打开主页（xdg-open 的退出码为 %1）。\n\n请把下面的地址复制到浏览器的地址栏中：\n%2"},
        {IDP_RUN_NOT_STARTED, "无法在浏览器中打开主页：找不到或无法运行 xdg-open。\n\n请把下面的地址复制到浏览器的地址栏中：\n%1"},
        {IDP_CONSOLE_FOLDER_FAILED, "无法打开日志文件夹（xdg-open 的退出码为 %1）。\n\n日志文件夹在：\n%2"},
        {ID_APP_ABOUT, "显示程序信息、版本号和版权\n关于"},
        {ID_APP_EXIT, "退出应用程序；提示保存文档\n退出"},
        {ID_VIEW_TOOLBAR, "显示或隐藏工具栏\n切换工具栏"},
        {ID_VIEW_STATUS_BAR, "显示或隐藏状态栏\n切换状态栏"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},

        // Spoken by a screen reader only: the bars and the lock-key panes,
        // "%1" being the key's name.
        {IDS_ACC_CAPS_LOCK, "大写锁定"},
        {IDS_ACC_NUM_LOCK, "数字锁定"},
        {IDS_ACC_SCROLL_LOCK, "滚动锁定"},
        {IDS_ACC_KEY_ON, "%1：开"},
        {IDS_ACC_KEY_OFF, "%1：关"},
        {IDS_ACC_KEY_UNKNOWN, "%1：本平台不提供按键状态"},
        {IDS_ACC_TOOLBAR, "工具栏"},
        {IDS_ACC_STATUS_BAR, "状态栏"},

        // The framework's own prompts and messages.
        {ID_FILE_NEW, "建立新文档\n新建"},
        {ID_FILE_OPEN, "打开一个现有文档\n打开"},
        {ID_FILE_CLOSE, "关闭活动文档\n关闭"},
        {ID_FILE_SAVE, "保存活动文档\n保存"},
        {ID_FILE_SAVE_AS, "用新名称保存活动文档\n另存为"},
        {ID_EDIT_COPY, "复制选定内容并将其放到剪贴板上\n复制"},
        {ID_EDIT_CUT, "剪切选定内容并将其放到剪贴板上\n剪切"},
        {ID_EDIT_PASTE, "插入剪贴板内容\n粘贴"},
        {ID_EDIT_UNDO, "撤消上一操作\n撤消"},
        {ID_NEXT_PANE, "切换到下一个窗格\n下一窗格"},
        {ID_PREV_PANE, "切换回上一个窗格\n上一窗格"},
        {IDS_UNTITLED, "无标题"},
        {IDS_ALLFILTER, "所有文件(*.*)"},
        {IDS_OPENFILE, "打开"},
        {IDS_SAVEFILE, "另存为"},
        {IDS_SAVE_CHANGES, "是否将更改保存到 %1?"},
        {IDP_FAILED_TO_CREATE_DOC, "建立空文档失败。"},
        {IDP_FAILED_TO_OPEN_DOC, "无法打开文档“%1”。\n%2"},
        {IDP_FAILED_TO_SAVE_DOC, "无法保存文档“%1”。\n%2"},
        {IDP_UNREG_DONE, "系统注册项已被移除并且相应的 INI 文件(如存在)也被删除。"},
    });
}

} // namespace res
