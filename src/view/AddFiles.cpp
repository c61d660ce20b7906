#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/CommandIds.h"
#include "framework/FileDialogs.h"
#include "framework/NameFilters.h"
#include "framework/StringTable.h"
#include "model/AppReload.h"
#include "model/BrewdeckDoc.h"
#include "model/JavaCompiler.h"
#include "model/WebApp.h"
#include "model/WebContent.h"
#include "model/WebLayout.h"
#include "model/WebService.h"
#include "platform/FileCopy.h"
#include "res/resource.h"
#include "view/MessageText.h"
#include "view/ServerOutputWnd.h"

#include <QCoreApplication>
#include <QHash>
#include <QScopeGuard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

QString text(int id)
{
    return fw::StringTable::load(id);
}

// Asks whether the files in the folder may be replaced: one question for the
// whole set, naming each file; `others` more files are added either way.
bool askReplace(const QStringList &existingFiles, qsizetype others)
{
    QString question;
    if (existingFiles.size() == 1 && others == 0) {
        const QFileInfo existing(existingFiles.constFirst());
        question = text(IDP_REPLACE_QUESTION).arg(existing.path(), existing.fileName());
    } else {
        question = text(IDP_REPLACE_MANY)
                       .arg(QLocale().toString(existingFiles.size()), viewtext::boundedList(existingFiles),
                            others > 0 ? text(IDS_REPLACE_MANY_OTHERS).arg(QLocale().toString(others)) : QString());
    }
    QMessageBox box(QMessageBox::Question, fw::Application::appTitle(), question, QMessageBox::Yes | QMessageBox::No,
                    fw::Application::messageParent());
    box.setObjectName(QStringLiteral("replaceQuestion"));
    box.button(QMessageBox::Yes)->setText(text(IDS_YES));
    box.button(QMessageBox::No)->setText(text(IDS_NO));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Why the copy failed, in the reader's words.
QString copyFailure(const platform::CopyResult &result)
{
    const QString reason = result.error != 0 ? viewtext::systemError(result.error) : result.reason;
    QString why;
    switch (result.failedStep) {
    case platform::CopyStep::OpenSource:
        why = text(IDP_COPY_OPEN_SOURCE).arg(reason);
        break;
    case platform::CopyStep::NameNotUtf8:
        why = text(IDP_COPY_NAME_NOT_UTF8);
        break;
    case platform::CopyStep::SourceNotFile:
        why = text(IDP_COPY_NOT_A_FILE);
        break;
    case platform::CopyStep::FolderMissing:
        why = text(IDP_COPY_APP_FOLDER_MISSING).arg(result.failedPath);
        break;
    case platform::CopyStep::MakeFolder:
        why = text(IDP_COPY_MAKE_FOLDER).arg(result.failedPath, reason);
        break;
    case platform::CopyStep::TargetIsFolder:
        why = text(IDP_COPY_TARGET_IS_FOLDER).arg(result.failedPath);
        break;
    case platform::CopyStep::CreateCopy:
        why = text(IDP_COPY_CREATE).arg(result.failedPath, reason);
        break;
    case platform::CopyStep::Transfer:
        why = text(IDP_COPY_TRANSFER).arg(reason);
        break;
    case platform::CopyStep::SourceChanged:
        why = text(IDP_COPY_SOURCE_CHANGED)
                  .arg(text(IDS_SOURCE_SIZES).arg(result.sizeAtStart).arg(result.bytesRead).arg(result.sizeAtEnd));
        break;
    case platform::CopyStep::TrashOld:
        why = text(IDP_COPY_TRASH_OLD).arg(result.failedPath, reason);
        break;
    case platform::CopyStep::PutInPlace:
        why = text(IDP_COPY_PUT_IN_PLACE).arg(result.failedPath, reason);
        break;
    case platform::CopyStep::SourceReplaced:
        why = text(IDP_COPY_SOURCE_REPLACED);
        break;
    case platform::CopyStep::None:
        why = reason;
        break;
    }
    return why;
}

QString classFailure(classfile::Problem problem, int error)
{
    switch (problem) {
    case classfile::Problem::Unreadable:
        return text(IDP_CLASS_UNREADABLE).arg(viewtext::systemError(error));
    case classfile::Problem::NotAFile:
        return text(IDP_COPY_NOT_A_FILE);
    case classfile::Problem::TooLarge:
        return text(IDP_CLASS_TOO_LARGE);
    case classfile::Problem::BadMagic:
        return text(IDP_CLASS_BAD_MAGIC);
    case classfile::Problem::Truncated:
        return text(IDP_CLASS_TRUNCATED);
    case classfile::Problem::BadConstant:
        return text(IDP_CLASS_BAD_CONSTANT);
    case classfile::Problem::BadName:
    case classfile::Problem::None:
        break;
    }
    return text(IDP_CLASS_BAD_NAME);
}

QString refusalText(const webcontent::Refused &refused)
{
    using webcontent::Refusal;
    switch (refused.refusal) {
    case Refusal::BadClass:
        return classFailure(refused.classProblem, refused.error);
    case Refusal::LinkOutside:
        return text(IDP_DROP_LINK_OUTSIDE);
    case Refusal::LinkLoop:
        return text(IDP_DROP_LINK_LOOP);
    case Refusal::Special:
        return text(IDP_COPY_NOT_A_FILE);
    case Refusal::NotUtf8:
        return text(IDP_COPY_NAME_NOT_UTF8);
    case Refusal::Unreadable:
        return text(IDP_DROP_UNREADABLE).arg(viewtext::systemError(refused.error));
    case Refusal::TooDeep:
        return text(IDP_DROP_TOO_DEEP);
    case Refusal::TooMany:
        return text(IDP_DROP_TOO_MANY).arg(QLocale().toString(webcontent::kMaxDroppedFiles));
    case Refusal::HoldsApplication:
        return text(IDP_DROP_HOLDS_APP);
    case Refusal::OutsideApplication:
        return text(IDP_ADD_OUTSIDE_APP).arg(refused.detail);
    case Refusal::SameTarget:
        return text(IDP_ADD_SAME_TARGET).arg(refused.detail);
    case Refusal::Repeated:
        return text(IDP_DROP_LINK_REPEATED);
    case Refusal::TooManyFolders:
        return text(IDP_DROP_TOO_MANY_FOLDERS).arg(QLocale().toString(webcontent::kMaxDroppedFolders));
    }
    return QString();
}

// One file that was not added, and why.
struct Failure
{
    QString source;
    QString folder;
    QString why;
};

// Tells what was not added: the whole story for one file, a bounded list of
// names and reasons for several.
void reportFailures(const QList<Failure> &failures)
{
    if (failures.isEmpty())
        return;
    if (failures.size() == 1) {
        const Failure &only = failures.constFirst();
        fw::Application::messageBox(text(IDP_COPY_FAILED).arg(only.source, only.folder, only.why));
        return;
    }
    QStringList lines;
    for (const Failure &failure : failures) {
        QString why = failure.why;
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << text(IDS_FAILURE_LINE).arg(failure.source, why);
    }
    fw::Application::messageBox(
        text(IDP_ADD_SOME_FAILED).arg(QLocale().toString(failures.size()), viewtext::boundedList(lines, 10, 200)));
}

// The set's progress dialogs alike: titled as the program, modal, and left
// open until the work ends, whatever their value says.
void setUpProgress(QProgressDialog &progress, const QString &objectName)
{
    progress.setObjectName(objectName);
    progress.setWindowTitle(fw::Application::appTitle());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
}

// Copies the placed files one after the other with one progress for the
// set, shown once the set is large; a cancel stops before the next file and
// keeps what is done.
class SetCopy
{
public:
    // APP_DIR is the application folder; SERVER_DIRS are the folders the
    // server serves or reads, where no replaced file is kept.
    SetCopy(const QList<webcontent::Placement> &files, const QString &appDir, const QStringList &serverDirs)
        : m_files(files), m_appDir(appDir), m_serverDirs(serverDirs)
    {
        for (const webcontent::Placement &file : files)
            m_total += file.size;
    }

    bool anyCopied = false;
    // Where the files that were really written now lie.
    QStringList copiedTargets;
    // Each file of the set now in the application: where from, where to.
    QList<std::pair<QString, QString>> placed;
    QList<Failure> failures;

    void run(const QSet<QString> &mayReplace)
    {
        for (qsizetype i = 0; i < m_files.size() && !m_cancelled; ++i) {
            const webcontent::Placement &file = m_files.at(i);
            m_current = i;
            platform::CopyCallbacks callbacks;
            // Only the files the user was asked about; one that appeared
            // since is kept.
            callbacks.confirmReplace = [&mayReplace](const QString &existing) { return mayReplace.contains(existing); };
            callbacks.progress = [this](qint64 done, qint64) { return progress(done); };
            platform::CopyOptions options;
            options.targetName = file.targetName;
            // The very file that was placed, or none.
            options.expectSource = file.identity;
            // What killed copies left is swept once per folder, not once
            // per file: reading a folder of many files for each of them
            // made the set's copy grow with the square of its size.
            if (!m_swept.contains(file.targetFolder)) {
                platform::sweepCopyTemporaries(file.targetFolder);
                m_swept.insert(file.targetFolder);
            }
            options.sweep = false;
            // The kind's folders may be made inside the application folder,
            // never the application folder itself or the server's above it.
            options.makeFoldersBelow = m_appDir;
            // A trash for the replaced file never goes where the server
            // serves it: the application, the folder it deploys from, the
            // server's home (each of which may be a link to another file
            // system).
            options.keepTrashOutOf = m_serverDirs;
            const platform::CopyResult result = platform::copyFileInto(file.source, file.targetFolder, callbacks, options);
            m_before += file.size;
            switch (result.outcome) {
            case platform::CopyOutcome::Copied:
                copiedTargets << file.target();
                placed.append({file.source, file.target()});
                anyCopied = true;
                break;
            case platform::CopyOutcome::AlreadyThere:
                placed.append({file.source, file.target()});
                anyCopied = true;
                break;
            case platform::CopyOutcome::Cancelled:
                m_cancelled = true;
                break;
            case platform::CopyOutcome::Declined:
                break;
            case platform::CopyOutcome::Failed:
                failures.append({file.source, file.targetFolder, copyFailure(result)});
                break;
            }
        }
        m_progress.reset();
    }

private:
    // Files from this size on, or sets of this many files, show their
    // progress, with a cancel button.
    static constexpr qint64 kShowProgressFrom = 32 * 1024 * 1024;
    static constexpr qsizetype kShowProgressFromCount = 200;
    static constexpr qint64 kProgressEveryMs = 40;

    bool progress(qint64 doneInFile)
    {
        if (m_total < kShowProgressFrom && m_files.size() < kShowProgressFromCount)
            return true;
        if (!m_progress) {
            m_progress = std::make_unique<QProgressDialog>(QString(), text(IDS_CANCEL), 0, 1000,
                                                           fw::Application::messageParent());
            setUpProgress(*m_progress, QStringLiteral("copyProgress"));
            m_progress->show();
        } else if (m_shown.isValid() && m_shown.elapsed() < kProgressEveryMs) {
            // Drawn at most every so often: drawing it for each of many
            // small files took longer than copying them.
            return !m_progress->wasCanceled();
        }
        m_shown.start();
        const QString name = m_files.at(m_current).targetName;
        m_progress->setLabelText(m_files.size() == 1
                                     ? text(IDS_COPY_PROGRESS).arg(name)
                                     : text(IDS_COPY_PROGRESS_MANY)
                                           .arg(QLocale().toString(m_current + 1), QLocale().toString(m_files.size()), name));
        // By bytes where there are many; by files where they are all empty.
        const double part = m_total > 0 ? double(m_before + doneInFile) / double(m_total)
                                        : double(m_current) / double(m_files.size());
        m_progress->setValue(qBound(0, int(part * 1000), 1000));
        QCoreApplication::processEvents();
        return !m_progress->wasCanceled();
    }

    const QList<webcontent::Placement> &m_files;
    const QString m_appDir;
    const QStringList m_serverDirs;
    qint64 m_total = 0;
    qint64 m_before = 0;
    qsizetype m_current = 0;
    bool m_cancelled = false;
    std::unique_ptr<QProgressDialog> m_progress;
    QElapsedTimer m_shown;
    QSet<QString> m_swept;
};

// A walk that takes longer than this shows its progress, with a cancel.
constexpr int kShowWalkProgressAfterMs = 1500;

// Places the set on a thread of its own, so that the window stays drawn
// while a large folder is walked. Until the progress shows, the user's input
// waits (nothing else may start meanwhile); then the modal progress holds it
// and offers a cancel, as the copy's does. A cancelled plan copies nothing.
webcontent::Plan placeAside(const webcontent::Destination &destination, const QStringList &paths,
                            const std::function<bool(const QString &)> &only, QObject *owner)
{
    struct Shared
    {
        std::atomic<bool> cancel{false};
        std::atomic<qsizetype> found{0};
    };
    const auto shared = std::make_shared<Shared>();
    webcontent::Plan plan;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&plan, destination, paths, only, shared] {
        webcontent::SetControl control;
        control.only = only;
        control.progress = [shared](qsizetype found) {
            shared->found = found;
            return !shared->cancel;
        };
        plan = webcontent::placeSet(destination, paths, control);
    }));
    // Named, and below the form, so that it can be told apart while it runs.
    worker->setObjectName(QStringLiteral("placeFiles"));
    worker->setParent(owner);
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer showAfter;
    showAfter.setSingleShot(true);
    QObject::connect(&showAfter, &QTimer::timeout, &loop, &QEventLoop::quit);
    worker->start();
    showAfter.start(kShowWalkProgressAfterMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    showAfter.stop();
    if (!worker->isFinished()) {
        QProgressDialog progress(text(IDS_WALK_PROGRESS).arg(QLocale().toString(0)), text(IDS_CANCEL), 0, 0,
                                 fw::Application::messageParent());
        setUpProgress(progress, QStringLiteral("walkProgress"));
        progress.setAccessibleName(text(IDS_WALK_PROGRESS_NAME));
        // The cancel button, and Esc or closing it, which only hide it.
        QObject::connect(&progress, &QProgressDialog::canceled, [shared] { shared->cancel = true; });
        QObject::connect(&progress, &QDialog::rejected, [shared] { shared->cancel = true; });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, [&progress, shared] {
            progress.setLabelText(text(IDS_WALK_PROGRESS).arg(QLocale().toString(qsizetype(shared->found))));
        });
        tick.start(100);
        progress.show();
        if (!worker->isFinished())
            loop.exec();
    }
    worker->wait();
    return plan;
}

// A set's sources, compiled while the window stays drawn: as for the walk,
// the user's input waits until the progress shows, which then holds it and
// offers a cancel.
javacompiler::Result compileAside(javacompiler::JavaCompiler &compiler, const QList<webcontent::SourceFile> &sources,
                                  const QStringList &classPath)
{
    std::optional<javacompiler::Result> result;
    QEventLoop loop;
    const QMetaObject::Connection told =
        QObject::connect(&compiler, &javacompiler::JavaCompiler::finished, &loop,
                         [&result, &loop](const javacompiler::Result &outcome) {
                             result = outcome;
                             loop.quit();
                         });
    compiler.compile(sources, classPath);
    if (!result) {
        QTimer showAfter;
        showAfter.setSingleShot(true);
        QObject::connect(&showAfter, &QTimer::timeout, &loop, &QEventLoop::quit);
        showAfter.start(kShowWalkProgressAfterMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!result) {
        QProgressDialog progress(text(IDS_COMPILE_PROGRESS).arg(QLocale().toString(sources.size())), text(IDS_CANCEL), 0,
                                 0, fw::Application::messageParent());
        setUpProgress(progress, QStringLiteral("compileProgress"));
        progress.setAccessibleName(text(IDS_COMPILE_PROGRESS_NAME));
        QObject::connect(&progress, &QProgressDialog::canceled, &compiler, &javacompiler::JavaCompiler::cancel);
        QObject::connect(&progress, &QDialog::rejected, &compiler, &javacompiler::JavaCompiler::cancel);
        progress.show();
        if (!result)
            loop.exec();
    }
    QObject::disconnect(told);
    return *result;
}

// The JARs of a set, which its sources compile against before they are in
// the application.
QStringList jarsOf(const webcontent::Plan &plan, const QString &libDir)
{
    QStringList jars;
    for (const webcontent::Placement &file : plan.files) {
        if (file.targetFolder == libDir && file.targetName.endsWith(QLatin1String(".jar"), Qt::CaseInsensitive))
            jars << file.source;
    }
    return jars;
}

// The line of a compile's diagnostic, as the output window and the message
// show it.
QString diagnosticLine(const javacompiler::Diagnostic &d)
{
    return text(d.kind == javacompiler::Diagnostic::Kind::Error ? IDS_COMPILE_ERROR_LINE : IDS_COMPILE_WARNING_LINE)
        .arg(QDir::toNativeSeparators(d.file))
        .arg(d.line)
        .arg(d.column)
        .arg(d.message);
}

// The diagnostic with its source line and a caret under its column, as the
// compiler prints it.
QString diagnosticBlock(const javacompiler::Diagnostic &d)
{
    QString block = diagnosticLine(d);
    if (!d.sourceLine.isEmpty()) {
        block += QStringLiteral("\n    ") + d.sourceLine;
        if (d.column > 0) {
            QString caret(d.column - 1, QLatin1Char(' '));
            // Tabs stay tabs, so the caret stands under the column.
            for (qsizetype i = 0; i < caret.size() && i < d.sourceLine.size(); ++i) {
                if (d.sourceLine.at(i) == QLatin1Char('\t'))
                    caret[i] = QLatin1Char('\t');
            }
            block += QStringLiteral("\n    ") + caret + QLatin1Char('^');
        }
    }
    return block;
}

// The learner's sources a class was compiled from: the source named after
// its top-level class, or, for a class no source is named after (a second
// class in one file), every source of the set.
QStringList sourcesOf(const QString &classFileName, const QList<webcontent::SourceFile> &sources)
{
    const QString topLevel = classFileName.section(QLatin1Char('$'), 0, 0).section(QLatin1Char('.'), 0, 0);
    QStringList named;
    QStringList all;
    for (const webcontent::SourceFile &source : sources) {
        all << source.path;
        if (QFileInfo(source.path).completeBaseName() == topLevel)
            named << source.path;
    }
    return named.isEmpty() ? all : named;
}

} // namespace

javacompiler::JavaCompiler *CBrewdeckView::javaCompiler()
{
    CBrewdeckDoc *doc = GetDocument();
    if (!doc || !doc->webService().paths().isKnown())
        return nullptr;
    const ServerPaths &paths = doc->webService().paths();
    if (!m_compiler)
        m_compiler = std::make_unique<javacompiler::JavaCompiler>(javacompiler::javaIn(paths.jdkHome),
                                                                  javacompiler::compilerJarIn(paths.tomcatHome));
    return m_compiler.get();
}

void CBrewdeckView::showCompileOutcome(const javacompiler::Result &result, qsizetype sourceCount, bool ask)
{
    using Outcome = javacompiler::Result::Outcome;
    CServerOutputWnd *window = ServerOutputWindow(true);
    // Errors are set apart in the window, as the server's own are.
    const auto note = [window](const QString &line, bool error = false) {
        if (window)
            window->addNote(line, error);
    };
    for (const javacompiler::SkippedJar &jar : result.skippedJars)
        note(text(IDS_COMPILE_BAD_JAR).arg(QDir::toNativeSeparators(jar.path), jar.reason));
    for (const javacompiler::Diagnostic &d : result.diagnostics) {
        if (!d.file.isEmpty() || !d.message.isEmpty())
            note(diagnosticBlock(d), d.kind == javacompiler::Diagnostic::Kind::Error);
    }
    const qsizetype errors = result.errorCount();
    if (result.outcome == Outcome::Compiled) {
        note(text(IDS_COMPILE_OK_NOTE)
                 .arg(text(IDS_COMPILE_SOURCES).arg(QLocale().toString(sourceCount)),
                      QLocale().toString(result.classFiles.size())));
        if (const qsizetype warnings = result.diagnostics.size() - errors; warnings > 0)
            note(text(IDS_COMPILE_WARNINGS_NOTE).arg(QLocale().toString(warnings)));
        return;
    }
    if (result.outcome == Outcome::Cancelled)
        return;
    QString message;
    switch (result.outcome) {
    case Outcome::Failed: {
        note(text(IDS_COMPILE_ERRORS_NOTE).arg(QLocale().toString(errors)), true);
        // The first errors, with their lines; the window has them all.
        constexpr qsizetype kShown = 5;
        QStringList shown;
        for (const javacompiler::Diagnostic &d : result.diagnostics) {
            if (d.kind == javacompiler::Diagnostic::Kind::Error && shown.size() < kShown)
                shown << diagnosticBlock(d);
        }
        if (errors > shown.size())
            shown << text(IDS_COMPILE_MORE_ERRORS).arg(QLocale().toString(errors - shown.size()));
        message = text(IDP_COMPILE_FAILED).arg(QLocale().toString(errors), shown.join(QStringLiteral("\n\n")));
        break;
    }
    case Outcome::NoCompiler:
        message = text(IDP_COMPILE_NO_COMPILER).arg(result.detail);
        break;
    case Outcome::Stopped:
        message = text(IDP_COMPILE_STOPPED).arg(viewtext::boundedList(result.detail.split(QLatin1Char('\n')), 6, 200));
        break;
    case Outcome::TimedOut:
        message = text(IDP_COMPILE_TIMED_OUT).arg(javacompiler::JavaCompiler::kTimeoutMs / 1000);
        break;
    case Outcome::CannotRead:
        message = text(IDP_COMPILE_CANNOT_READ)
                      .arg(result.diagnostics.isEmpty() ? result.detail
                                                        : QDir::toNativeSeparators(result.diagnostics.constFirst().file)
                                                              + QStringLiteral("\n") + result.detail);
        break;
    case Outcome::Compiled:
    case Outcome::Cancelled:
        break;
    }
    if (result.outcome != Outcome::Failed)
        note(message, true);
    if (!ask) {
        // While the learner edits elsewhere: the window, not a question.
        if (window && !window->isVisible())
            window->showWithoutFocus();
        return;
    }
    QMessageBox box(QMessageBox::Warning, fw::Application::appTitle(), message, QMessageBox::Ok,
                    fw::Application::messageParent());
    box.setObjectName(QStringLiteral("compileFailed"));
    QPushButton *show = box.addButton(text(IDS_COMPILE_SHOW_OUTPUT), QMessageBox::ActionRole);
    show->setObjectName(QStringLiteral("showServerOutput"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == show && window)
        window->present();
}

// The names of the "+" dialogs' folders in the settings.
constexpr const char *kAddKindNames[] = {"Jsp", "Class", "Jar"};

QStringList CBrewdeckView::chooseFiles(const QList<fw::NameFilter> &filters)
{
    // Qt's own dialog with its default title.
    QFileDialog dialog(fw::Application::messageParent());
    dialog.setObjectName(QStringLiteral("addFileDialog"));
    fw::useOwnFileDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    fw::setNameFilters(dialog, filters);
    // Each "+" opens where the learner last picked files with it, in this
    // run or an earlier one: course material lies far from the working
    // folder, and an edited file is added again from the same place.
    QString key = QStringLiteral("Add Folders/Other");
    for (const FileKind kind : {FileKind::Jsp, FileKind::Class, FileKind::Jar}) {
        if (!filters.isEmpty() && addFilters(kind).constFirst().label == filters.constFirst().label)
            key = QStringLiteral("Add Folders/") + QLatin1String(kAddKindNames[static_cast<int>(kind)]);
    }
    QSettings *settings = fw::Application::current() ? fw::Application::current()->settings() : nullptr;
    if (settings) {
        const QString folder = settings->value(key).toString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            dialog.setDirectory(folder);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (settings) {
        settings->setValue(key, dialog.directory().absolutePath());
        settings->sync();
    }
    return dialog.selectedFiles();
}

bool CBrewdeckView::CopyFileInto(const QList<fw::NameFilter> &filters)
{
    const QStringList chosen = chooseFiles(filters);
    return !chosen.isEmpty() && AddFiles(chosen);
}

bool CBrewdeckView::AddFiles(const QStringList &paths)
{
    return addSet(paths, {});
}

bool CBrewdeckView::addSet(const QStringList &paths, const AddMode &mode)
{
    const CWebApp *app = webApp();
    if (!app || paths.isEmpty() || m_adding)
        return false;
    // One set at a time: a save while a set is placed is taken up after it.
    m_adding = true;
    const auto done = qScopeGuard([this] { m_adding = false; });
    // The user's own base, made again if it went meanwhile, before anything
    // is copied into it.
    if (const QString why = GetDocument()->PrepareServerBase(); !why.isEmpty()) {
        fw::Application::messageBox(why);
        return false;
    }

    // One plan for the whole set, chosen files and dropped folders together:
    // it never puts two files at one place.
    webcontent::Plan plan = placeAside(webcontent::Destination::of(*app), paths, mode.only, this);
    // The compiled classes' folder, kept until they are copied, and the
    // learner's sources of each class.
    std::shared_ptr<const QTemporaryDir> compiledClasses;
    QHash<QString, QStringList> compiledFrom;
    // The record again: the document may have gone while the walk ran.
    app = webApp();
    if (plan.cancelled || !app)
        return false;

    // The set's sources, compiled together against what the application
    // and the set hold; their classes join the set, by their packages. A set
    // that does not compile places none of its classes: those the
    // application had go on serving.
    if (!plan.sources.isEmpty()) {
        if (javacompiler::JavaCompiler *compiler = javaCompiler()) {
            const ServerPaths &paths = GetDocument()->webService().paths();
            const QStringList classPath = javacompiler::classPathFor(
                paths.tomcatHome, app->GetAppDir(), jarsOf(plan, app->GetLibDir()));
            const javacompiler::Result compiled = compileAside(*compiler, plan.sources, classPath);
            app = webApp();
            if (!app)
                return false;
            showCompileOutcome(compiled, plan.sources.size(), !mode.following);
            if (compiled.compiled()) {
                const webcontent::Plan classes =
                    webcontent::placeSet(webcontent::Destination::of(*app), compiled.classFiles);
                plan.refused += classes.refused;
                for (const webcontent::Placement &file : classes.files) {
                    const bool taken = std::any_of(plan.files.cbegin(), plan.files.cend(), [&file](const auto &other) {
                        return other.target() == file.target();
                    });
                    if (taken)
                        plan.refused.append({file.source, webcontent::Refusal::SameTarget, classfile::Problem::None,
                                             file.target(), 0});
                    else
                        plan.files.append(file);
                    // What each class was compiled from, to follow it on.
                    compiledFrom.insert(file.source, sourcesOf(file.targetName, plan.sources));
                }
                compiledClasses = compiled.folder;
            }
        }
    }

    QList<Failure> failures;
    for (const webcontent::Refused &refused : plan.refused)
        failures.append({refused.path, refused.refusal == webcontent::Refusal::BadClass ? app->GetClassesDir()
                                                                                        : app->GetAppDir(),
                         refusalText(refused)});

    // One question for every file that would be replaced. A file chosen from
    // its own place in the application is no replacement.
    QStringList existing;
    for (const webcontent::Placement &file : plan.files) {
        // One look for the many that are new.
        struct stat there;
        if (::lstat(QFile::encodeName(file.target()).constData(), &there) != 0)
            continue;
        const QFileInfo target(file.target());
        if ((target.exists() || target.isSymLink()) && !target.isDir()
            && target.canonicalFilePath() != QFileInfo(file.source).canonicalFilePath())
            existing << file.target();
    }
    // A followed file replaces its own earlier copy without a question.
    QSet<QString> mayReplace;
    if (!existing.isEmpty() && (mode.following || askReplace(existing, plan.files.size() - existing.size())))
        mayReplace = QSet<QString>(existing.cbegin(), existing.cend());

    SetCopy copy(plan.files, app->GetAppDir(), app->GetServerDirs());
    copy.run(mayReplace);
    failures += copy.failures;

    // One reload for the whole set, once every file of it is in place.
    if (std::any_of(copy.copiedTargets.cbegin(), copy.copiedTargets.cend(),
                    [app](const QString &target) { return appreload::readAtStart(*app, target); }))
        requestReload(*app);

    // From now on the set's files are followed as they are saved.
    if (followed::Record *record = this->record()) {
        if (!mode.following)
            record->addOrigins(paths);
        QHash<QString, QStringList> targetsOf;
        for (const auto &[source, target] : copy.placed) {
            const auto compiled = compiledFrom.constFind(source);
            for (const QString &learners : compiled != compiledFrom.cend() ? *compiled : QStringList{source})
                targetsOf[learners] << target;
        }
        for (auto it = targetsOf.cbegin(); it != targetsOf.cend(); ++it)
            record->placed(it.key(), it.value(), followed::stampOf(it.key()));
        saveRecord();
        if (!mode.following)
            watchOrigins();
    }

    // Declined and cancelled copies were the user's own choice: no message.
    if (mode.following) {
        QStringList lines;
        for (const Failure &failure : failures)
            lines << text(IDS_FAILURE_LINE).arg(failure.source, failure.why);
        tellFollowing(lines);
    } else {
        reportFailures(failures);
    }
    if (copy.anyCopied)
        GetDocument()->updateAllViews(nullptr);
    return copy.anyCopied;
}

QList<fw::NameFilter> CBrewdeckView::addFilters(FileKind kind)
{
    // Each dialog's own entry comes first, as it always did, with the
    // pattern of its list.
    static constexpr struct {
        const char *label;
        weblayout::List list;
    } kOwnFilters[] = {
        {"JSP Files (*.jsp)", weblayout::List::Pages},
        {"CLASS Files (*.class)", weblayout::List::Classes},
        {"JAR Files (*.jar)", weblayout::List::Jars},
    };
    const auto &own = kOwnFilters[static_cast<int>(kind)];
    QList<fw::NameFilter> filters{
        fw::nameFilter(QString::fromLatin1(own.label), {QString::fromLatin1(weblayout::rowOf(own.list).pattern)})};
    // Classes come as sources as often as compiled: those are compiled
    // into classes (see webcontent::placeSet).
    if (kind == FileKind::Class)
        filters << fw::nameFilter(text(IDS_FILTER_JAVA), {QString::fromLatin1(weblayout::kSourcePattern)});
    // A chosen file goes where the server looks for its kind, whichever "+"
    // it came through (see webcontent::placeSet), so the JSP dialog also
    // offers everything else a web application is made of, the files of
    // WEB-INF (web.xml) by their names; the CLASS and JAR dialogs place
    // nothing but their own kind.
    if (kind == FileKind::Jsp) {
        QStringList web{QStringLiteral("*.jsp"), QStringLiteral("*.jspf"), QStringLiteral("*.jspx"),
                        QStringLiteral("*.html"), QStringLiteral("*.htm"), QStringLiteral("*.xhtml")};
        web << weblayout::patternsOf(weblayout::Folder::WebInf);
        web << QStringList{QStringLiteral("*.css"), QStringLiteral("*.js"), QStringLiteral("*.json"),
                           QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                           QStringLiteral("*.gif"), QStringLiteral("*.svg"), QStringLiteral("*.ico"),
                           QStringLiteral("*.webp"), QStringLiteral("*.bmp"), QStringLiteral("*.txt")};
        filters << fw::nameFilter(text(IDS_FILTER_WEB_CONTENT), web);
    }
    // Everything, for names no pattern foresaw.
    filters << fw::nameFilter(text(fw::ids::IDS_ALLFILTER), {QStringLiteral("*.*")});
    return filters;
}

void CBrewdeckView::requestReload(const CWebApp &app)
{
    // Without the reload the server would go on with the classes it had,
    // and the learner would take their new code for wrong: say so.
    if (!appreload::requestReload(app)) {
        const int error = errno;
        fw::Application::messageBox(text(IDP_RELOAD_FAILED).arg(appreload::markerPath(app), viewtext::systemError(error)));
    }
}

void CBrewdeckView::AddFileOfKind(FileKind kind)
{
    if (!webApp())
        return;
    CopyFileInto(addFilters(kind));
}

void CBrewdeckView::OnAddJsp() { AddFileOfKind(FileKind::Jsp); }
void CBrewdeckView::OnAddClass()
{
    // The compiler starts while the learner picks files, so that the first
    // set of sources finds it warm.
    if (javacompiler::JavaCompiler *compiler = javaCompiler())
        compiler->prepare();
    AddFileOfKind(FileKind::Class);
}
void CBrewdeckView::OnAddJar() { AddFileOfKind(FileKind::Jar); }
