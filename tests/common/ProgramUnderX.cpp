/*
 * Runs the executable as a child process and drives it through xdotool and the clipboard. start
 * builds the child's environment from the test's own plus the variables set with setVariable.
 * waitForWindow polls visibleWindows until a matching window shows, restarting the program once
 * after a crash. readAndAcceptMessageBox and replaceFieldText focus a window, send keys and read
 * the result through the test's own clipboard, so the test application must use the same X
 * display. stop ends the process with terminate, then kill, and the destructor calls it.
 */
#include "ProgramUnderX.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>


namespace testsupport {

bool xdotool(const QStringList &arguments, QString *output)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // After 30 s the tool is killed and reaped, and no output is returned.
    if (!tool.waitForFinished(30000)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    // The output is filled in even when the tool then reports failure.
    if (output)
        *output = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

ProgramUnderX::ProgramUnderX(const QString &executable)
    : m_executable(executable)
{
}

ProgramUnderX::~ProgramUnderX()
{
    stop();
}

void ProgramUnderX::setVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

bool ProgramUnderX::start(const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program must meet the real X server, whatever the suite runs on.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Inserted after the system environment, so a variable set here replaces an inherited one of
    // the same name.
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process.setProcessEnvironment(env);
    m_process.setProgram(m_executable);
    m_process.setArguments(arguments);
    // ForwardedOutputChannel passes standard output on but keeps standard error readable;
    // ForwardedChannels passes both on.
    m_process.setProcessChannelMode(m_keepStandardError ? QProcess::ForwardedOutputChannel
                                                        : QProcess::ForwardedChannels);
    m_process.start();
    return m_process.waitForStarted(10000);
}

bool ProgramUnderX::waitForExit(int timeoutMs)
{
    // A process that has already ended returns at once; the exit code is read separately with
    // exitCode().
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return false;
    return m_process.exitStatus() == QProcess::NormalExit;
}

QStringList ProgramUnderX::visibleWindows(const QString &name) const
{
    // A stopped process has no process id to search by.
    if (m_process.state() == QProcess::NotRunning)
        return {};
    QString windows;
    // Without --all, xdotool lists windows that meet any one condition.
    xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(m_process.processId()), QStringLiteral("--name"),
             name.isEmpty() ? QStringLiteral(".") : QRegularExpression::escape(name)},
            &windows);
    // xdotool prints one window id per line; an empty name searches with the pattern ".", which
    // any non-empty title matches, and other names are escaped because --name takes a regular
    // expression.
    return windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProgramUnderX::waitForWindow(const QString &name, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    bool startedAgain = false;
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            // Under a loaded machine the virtual X server now and then refuses
            // a connection, and Qt aborts before any window. One more start
            // tells that apart from a program that really dies at start.
            if (startedAgain || m_process.exitStatus() != QProcess::CrashExit)
                break;
            qWarning("the program ended before its window showed; starting it once more");
            startedAgain = true;
            // start() reuses the program, arguments and environment that the first start set.
            m_process.start();
            if (!m_process.waitForStarted(10000))
                break;
            // Checks the new process again at once, without the 100 ms wait.
            continue;
        }
        const QStringList windows = visibleWindows(name);
        if (!windows.isEmpty())
            return windows.constFirst();
        QTest::qWait(100);
    }
    return {};
}

QString ProgramUnderX::readAndAcceptMessageBox(const QString &window) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Cleared first, so text left over from an earlier copy is not taken for this one.
    clipboard->clear();
    // --sync waits until the focus has actually moved.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QString text;
    const QDeadlineTimer deadline(10000);
    // Polls every 50 ms for up to 10 s; Return is pressed even when nothing was copied, and the
    // text is then empty.
    while (text.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        text = clipboard->text();
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return text;
}

bool ProgramUnderX::replaceFieldText(const QString &window, const QString &text, int timeoutMs) const
{
    // A field that copies what it holds has the keyboard; keys sent before
    // that (a dialog just mapped on a loaded machine) are lost.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QDeadlineTimer deadline(timeoutMs);
    QString held;
    // Each attempt focuses and copies again, then waits up to 500 ms for the clipboard, so the
    // default 15000 ms allows about 30 attempts.
    while (held.isEmpty() && !deadline.hasExpired()) {
        clipboard->clear();
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
        const QDeadlineTimer copied(500);
        while (held.isEmpty() && !copied.hasExpired()) {
            QTest::qWait(50);
            held = clipboard->text();
        }
    }
    // An empty field never puts anything on the clipboard, so it ends here too.
    if (held.isEmpty())
        return false;
    // The whole text is selected: typing replaces it.
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text});
}

void ProgramUnderX::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // terminate gives the program the chance to exit by itself; it is killed if it has not ended
    // after 5 s.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace testsupport
