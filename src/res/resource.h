#pragma once

// The program's resource ids: strings, commands, controls, forms and icons.
// Command ids double as string ids, so a command's prompt is found by its id.

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDP_OLE_INIT_FAILED = 100;
inline constexpr int IDD_WORKSPACE_FORM = 101;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_BREWDECK_DOCUMENT_ICON = 129;

// Messages and texts of adding files and of the lists.
inline constexpr int IDP_COPY_FAILED = 150;
inline constexpr int IDP_COPY_OPEN_SOURCE = 151;
inline constexpr int IDP_COPY_NOT_A_FILE = 152;
inline constexpr int IDP_COPY_MAKE_FOLDER = 153;
inline constexpr int IDP_COPY_TARGET_IS_FOLDER = 154;
inline constexpr int IDP_COPY_CREATE = 155;
inline constexpr int IDP_COPY_TRANSFER = 156;
inline constexpr int IDP_COPY_TRASH_OLD = 157;
inline constexpr int IDP_COPY_PUT_IN_PLACE = 158;
inline constexpr int IDP_COPY_APP_FOLDER_MISSING = 159;
inline constexpr int IDP_COPY_SOURCE_CHANGED = 160;
inline constexpr int IDP_COPY_NAME_NOT_UTF8 = 161;
inline constexpr int IDP_REPLACE_QUESTION = 162;
inline constexpr int IDS_COPY_PROGRESS = 163;
inline constexpr int IDS_CANCEL = 164;
inline constexpr int IDS_YES = 165;
inline constexpr int IDS_NO = 166;
inline constexpr int IDP_NAMES_NOT_LISTED = 167;
// Adding many files, routed by kind, and what stops one of them.
inline constexpr int IDP_ADD_SOME_FAILED = 170;
inline constexpr int IDP_REPLACE_MANY = 171;
inline constexpr int IDS_REPLACE_MANY_OTHERS = 172;
inline constexpr int IDS_COPY_PROGRESS_MANY = 174;
inline constexpr int IDP_CLASS_UNREADABLE = 175;
inline constexpr int IDP_CLASS_BAD_MAGIC = 176;
inline constexpr int IDP_CLASS_TRUNCATED = 177;
inline constexpr int IDP_CLASS_BAD_CONSTANT = 178;
inline constexpr int IDP_CLASS_BAD_NAME = 179;
inline constexpr int IDP_CLASS_TOO_LARGE = 180;
inline constexpr int IDP_DROP_LINK_OUTSIDE = 181;
inline constexpr int IDP_DROP_LINK_LOOP = 182;
inline constexpr int IDP_DROP_UNREADABLE = 183;
inline constexpr int IDP_DROP_TOO_DEEP = 184;
inline constexpr int IDP_DROP_TOO_MANY = 185;
inline constexpr int IDP_DROP_HOLDS_APP = 186;
inline constexpr int IDP_ADD_OUTSIDE_APP = 187;
inline constexpr int IDP_ADD_SAME_TARGET = 188;
inline constexpr int IDS_FAILURE_LINE = 189;

// Removing files from the lists, and the "+" dialogs' entries.
inline constexpr int IDS_FILTER_WEB_CONTENT = 360;
inline constexpr int IDP_REMOVE_QUESTION = 361;
inline constexpr int IDP_REMOVE_MANY = 362;
inline constexpr int IDP_REMOVE_FAILED = 363;
inline constexpr int IDP_REMOVE_SOME_FAILED = 364;
inline constexpr int IDS_REMOVE_NOT_A_FILE = 365;
inline constexpr int IDS_REMOVE_GONE = 366;
inline constexpr int IDS_REMOVE_MENU_ITEM = 367;
inline constexpr int IDS_REMOVE_PROGRESS = 368;

// A reload of the application that could not be asked for.
inline constexpr int IDP_RELOAD_FAILED = 440;

// What a screen reader says for the frame's bars and lock-key panes.
inline constexpr int IDS_ACC_CAPS_LOCK = 260;
inline constexpr int IDS_ACC_NUM_LOCK = 261;
inline constexpr int IDS_ACC_SCROLL_LOCK = 262;
inline constexpr int IDS_ACC_KEY_ON = 263;
inline constexpr int IDS_ACC_KEY_OFF = 264;
inline constexpr int IDS_ACC_KEY_UNKNOWN = 265;
inline constexpr int IDS_ACC_TOOLBAR = 266;
inline constexpr int IDS_ACC_STATUS_BAR = 267;

// Bounded lists in messages, and the system's errors in the program's words.
inline constexpr int IDS_MORE_ITEMS = 230;
inline constexpr int IDS_SOURCE_SIZES = 231;
inline constexpr int IDS_SYSTEM_ERROR = 232;
inline constexpr int IDS_ERROR_ACCESS = 233;
inline constexpr int IDS_ERROR_NOT_PERMITTED = 234;
inline constexpr int IDS_ERROR_NO_ENTRY = 235;
inline constexpr int IDS_ERROR_NOT_FOLDER = 236;
inline constexpr int IDS_ERROR_IS_FOLDER = 237;
inline constexpr int IDS_ERROR_EXISTS = 238;
inline constexpr int IDS_ERROR_NO_SPACE = 239;
inline constexpr int IDS_ERROR_QUOTA = 240;
inline constexpr int IDS_ERROR_TOO_BIG = 241;
inline constexpr int IDS_ERROR_READ_ONLY = 242;
inline constexpr int IDS_ERROR_CROSS_DEVICE = 243;
inline constexpr int IDS_ERROR_IO = 244;
inline constexpr int IDS_ERROR_NAME_TOO_LONG = 245;
inline constexpr int IDS_ERROR_LINK_LOOP = 246;
inline constexpr int IDS_ERROR_TOO_MANY_FILES = 247;
inline constexpr int IDS_ERROR_BUSY = 248;
inline constexpr int IDS_ERROR_BAD_NAME = 249;
inline constexpr int IDS_ERROR_INVALID = 250;
inline constexpr int IDS_ERROR_TOO_MANY_LINKS = 251;
inline constexpr int IDS_ERROR_NO_MEMORY = 252;
inline constexpr int IDS_ERROR_NOT_SUPPORTED = 253;
inline constexpr int IDS_ERROR_STALE = 254;

// The web service: why a start failed, told through the desktop, and an
// install folder the server cannot run from.
inline constexpr int IDS_SERVER_START_FAILED = 200;
inline constexpr int IDS_SERVER_PORT_TAKEN_BY = 201;
inline constexpr int IDS_SERVER_PORT_TAKEN = 202;
inline constexpr int IDS_SERVER_NO_JAVA = 203;
inline constexpr int IDS_SERVER_BAD_CONFIG = 204;
inline constexpr int IDS_SERVER_ENDED = 205;
inline constexpr int IDS_SERVER_NO_ANSWER = 206;
inline constexpr int IDS_SERVER_OPEN_LOG = 207;
inline constexpr int IDS_SERVER_LOG_AT = 208;
inline constexpr int IDP_INSTALL_DIR_NOT_UTF8 = 209;
inline constexpr int IDS_SERVER_NO_FOLDER = 210;
// A user's own server base that could not be made or refreshed.
inline constexpr int IDS_SERVER_BASE_FAILED = 211;
inline constexpr int IDS_SERVER_BASE_NO_TEMPLATE = 212;
// The web application's start failed while the server ran on.
inline constexpr int IDS_APP_START_FAILED = 213;
inline constexpr int IDS_APP_START_FAILED_BECAUSE = 214;

// A stop that found the shutdown port held by another program, a file whose
// folder became a link before it was removed, a log that is not a plain file,
// and a state or data folder that is not the user's own.
inline constexpr int IDS_SERVER_STOP_PORT_HELD_BY = 420;
inline constexpr int IDS_SERVER_STOP_PORT_HELD = 421;
inline constexpr int IDS_SERVER_STOPPED_BY_SIGNAL = 422;
inline constexpr int IDS_REMOVE_LINK_ON_PATH = 423;
inline constexpr int IDS_REMOVE_REPLACED = 424;
inline constexpr int IDS_LOG_NOT_A_FILE = 425;
inline constexpr int IDS_FOLDER_NOT_OWN = 426;
inline constexpr int IDS_LOG_NOT_USED = 427;
inline constexpr int IDS_FOLDER_IS_LINK = 428;
inline constexpr int IDS_FOLDER_NOT_A_FOLDER = 429;
inline constexpr int IDS_FOLDER_OTHERS = 430;

// Dropped folders walked and copied: links to folders copied by another
// path, too many folders, a file swapped after it was looked at, the walk's
// progress.
inline constexpr int IDP_DROP_LINK_REPEATED = 400;
inline constexpr int IDP_DROP_TOO_MANY_FOLDERS = 401;
inline constexpr int IDP_COPY_SOURCE_REPLACED = 402;
inline constexpr int IDS_WALK_PROGRESS = 403;
inline constexpr int IDS_WALK_PROGRESS_NAME = 404;

// The server's output window, the server found running, and a browser that
// could not be opened.
inline constexpr int IDS_CONSOLE_TITLE = 320;
inline constexpr int IDS_CONSOLE_EMPTY = 321;
inline constexpr int IDS_CONSOLE_START = 322;
inline constexpr int IDS_CONSOLE_START_AT = 323;
inline constexpr int IDS_CONSOLE_ROTATED = 324;
inline constexpr int IDS_CONSOLE_TRUNCATED = 325;
inline constexpr int IDS_CONSOLE_DELETED = 326;
inline constexpr int IDS_CONSOLE_SKIPPED = 327;
inline constexpr int IDS_CONSOLE_LINE_CUT = 328;
inline constexpr int IDS_CONSOLE_COPY = 329;
inline constexpr int IDS_CONSOLE_OPEN_FOLDER = 330;
inline constexpr int IDS_CONSOLE_ACC_TEXT = 331;
inline constexpr int IDS_CONSOLE_FOLLOWING = 332;
inline constexpr int IDS_CONSOLE_MISSING = 333;
inline constexpr int IDS_CONSOLE_NOTE = 334;
inline constexpr int IDS_CONSOLE_ALREADY_RUNNING = 335;
inline constexpr int IDS_CONSOLE_ACC_STATE = 336;
inline constexpr int IDP_RUN_OPEN_FAILED = 337;
inline constexpr int IDP_RUN_NOT_STARTED = 338;
inline constexpr int IDP_CONSOLE_FOLDER_FAILED = 339;
// Errors in the output window, and the cure it offers for a missing JSTL.
inline constexpr int IDS_CONSOLE_NEXT_ERROR = 340;
inline constexpr int IDS_CONSOLE_ERRORS = 341;
inline constexpr int IDS_CONSOLE_JSTL_MISSING = 342;
inline constexpr int IDS_CONSOLE_ADD_JSTL = 343;
inline constexpr int IDP_JSTL_NOT_INSTALLED = 344;

// Java sources compiled into classes: the dialog's entry, the compile's
// progress, its errors in the server's output and in one message.
inline constexpr int IDS_FILTER_JAVA = 500;
inline constexpr int IDS_COMPILE_PROGRESS = 501;
inline constexpr int IDS_COMPILE_PROGRESS_NAME = 502;
inline constexpr int IDP_COMPILE_FAILED = 503;
inline constexpr int IDS_COMPILE_SHOW_OUTPUT = 504;
inline constexpr int IDS_COMPILE_ERRORS_NOTE = 505;
inline constexpr int IDS_COMPILE_ERROR_LINE = 506;
inline constexpr int IDS_COMPILE_WARNING_LINE = 507;
inline constexpr int IDS_COMPILE_WARNINGS_NOTE = 508;
inline constexpr int IDS_COMPILE_OK_NOTE = 509;
inline constexpr int IDS_COMPILE_BAD_JAR = 510;
inline constexpr int IDP_COMPILE_NO_COMPILER = 511;
inline constexpr int IDP_COMPILE_STOPPED = 512;
inline constexpr int IDP_COMPILE_TIMED_OUT = 513;
inline constexpr int IDP_COMPILE_CANNOT_READ = 514;
inline constexpr int IDS_COMPILE_MORE_ERRORS = 515;
inline constexpr int IDS_COMPILE_SOURCES = 516;
// Following the learner's files as they are saved.
inline constexpr int IDS_FOLLOW_FAILED = 520;
inline constexpr int IDS_FOLLOW_RECORD_FAILED = 521;
inline constexpr int IDS_FOLLOW_LINK_ELSEWHERE = 522;

// Controls of the workspace form.
inline constexpr int IDC_APP_NAME = 1000;
inline constexpr int IDC_HOME_PAGE = 1003;
inline constexpr int IDC_LIST_CLASS = 1005;
inline constexpr int IDC_ADD_JSP = 1006;
inline constexpr int IDC_RUN = 1007;
inline constexpr int IDC_SET_HOME = 1008;
inline constexpr int IDC_LIST_JAR = 1009;
inline constexpr int IDC_LIST_JSP = 1010;
inline constexpr int IDC_ADD_CLASS = 1011;
inline constexpr int IDC_ADD_JAR = 1012;

// Commands of the program.
inline constexpr int ID_WEB_START = 32772;
inline constexpr int ID_WEB_STOP = 32773;
// Moves the selected files of the focused list to the trash.
inline constexpr int ID_FILE_REMOVE = 32775;
inline constexpr int ID_VIEW_SERVER_OUTPUT = 32774;
// Follows the learner's files as they are saved (checkable), and places
// again at once what changed.
inline constexpr int ID_WEB_AUTO_SYNC = 32776;
inline constexpr int ID_WEB_SYNC = 32777;
