/*
 * Runs a document's life: new empties it, open reads a regular file through serialize, save writes
 * through a file that is committed only when complete, and close tears down frames, views and
 * contents before leaving the template. Saving runs saveModified, then doFileSave, then doSave,
 * which prompts for a name when there is no path and finally calls onSaveDocument. Every failure
 * is passed to the application to report.
 */
#include "framework/Document.h"

#include "framework/ApplicationCore.h"
#include "framework/CommandIds.h"
#include "framework/DocumentTemplate.h"
#include "framework/DocumentView.h"
#include "framework/StringTable.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace fw {

Document::Document()
{
    // The framework's own document command: save.
    onCommand(ids::ID_FILE_SAVE, [this] { doFileSave(); });
}

Document::~Document() = default;

void Document::setTitle(const QString &title)
{
    m_title = title;
    emit titleChanged(m_title);
}

void Document::setPathName(const QString &path, bool addToRecentFiles)
{
    // A relative path is made absolute before it is stored. The title takes only the last part:
    // docs/a.txt gives a.txt.
    m_pathName = QFileInfo(path).absoluteFilePath();
    setTitle(QFileInfo(m_pathName).fileName());
    if (addToRecentFiles) {
        if (ApplicationCore *app = ApplicationCore::current())
            app->addToRecentFileList(m_pathName);
    }
}

void Document::clearPathName()
{
    // Only the path is forgotten; the title is left as it was.
    m_pathName.clear();
}

bool Document::onNewDocument()
{
    deleteContents();
    clearPathName();
    setModifiedFlag(false);
    return true;
}

bool Document::onOpenDocument(const QString &path)
{
    // Only a regular file is a document: a named pipe or a device would
    // leave the window waiting for data that may never come.
    const platform::RegularFile opened = platform::openRegularFile(path);
    if (opened.result != platform::RegularFileOpen::Opened) {
        // A file that is not regular gets the fixed text; any other failure keeps the reason
        // openRegularFile gave.
        const QString reason = opened.result == platform::RegularFileOpen::NotRegular
            ? QStringLiteral("它不是一个普通文件。")
            : opened.reason;
        reportFileError(ids::IDP_FAILED_TO_OPEN_DOC, path, reason);
        return false;
    }
    QFile file;
    // With AutoCloseHandle the QFile owns the descriptor once it is open; if opening fails, it is
    // closed here by hand.
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
        reportFileError(ids::IDP_FAILED_TO_OPEN_DOC, path, file.errorString());
        return false;
    }
    // The old contents are emptied only after the file has opened, so every earlier return leaves
    // the document unchanged.
    deleteContents();
    // Marked while reading, so that a failure half-way is not taken for the
    // untouched document it was before.
    setModifiedFlag(true);
    serialize(file, false);
    // serialize returns nothing, so a read failure shows only in the device's error state. The
    // flag then stays true, which tells openDocumentFile the contents were touched.
    if (file.error() != QFileDevice::NoError) {
        reportFileError(ids::IDP_FAILED_TO_OPEN_DOC, path, file.errorString());
        deleteContents();
        return false;
    }
    setModifiedFlag(false);
    return true;
}

bool Document::onSaveDocument(const QString &path)
{
    // QSaveFile writes to a temporary file, and commit replaces the target only if every write
    // succeeded, so a failed save leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        reportFileError(ids::IDP_FAILED_TO_SAVE_DOC, path, file.errorString());
        return false;
    }
    serialize(file, true);
    if (!file.commit()) {
        reportFileError(ids::IDP_FAILED_TO_SAVE_DOC, path, file.errorString());
        return false;
    }
    setModifiedFlag(false);
    return true;
}

void Document::onCloseDocument()
{
    // Keep the object alive until the end even when a view's destruction
    // would otherwise be the last thing that refers to it.
    const bool deleteAfter = m_autoDelete;
    m_autoDelete = false;
    if (m_template)
        m_template->destroyFrame(this);
    m_views.clear();
    deleteContents();
    m_autoDelete = deleteAfter;
    // The document leaves the template only after its contents are emptied. delete comes last,
    // because nothing may use the object after it.
    if (m_template)
        m_template->removeDocument(this);
    if (deleteAfter)
        delete this;
}

void Document::reportFileError(int stringId, const QString &path, const QString &reason)
{
    if (ApplicationCore *app = ApplicationCore::current())
        app->reportFileError(stringId, path, reason);
}

void Document::deleteContents()
{
}

void Document::serialize(QIODevice &, bool)
{
}

bool Document::saveModified()
{
    // Returns true when nothing needs saving or the user declines, and false on Cancel. With no
    // application the answer counts as Cancel.
    if (!isModified())
        return true;
    const QString name = m_title.isEmpty() ? StringTable::load(ids::IDS_UNTITLED) : m_title;
    ApplicationCore *app = ApplicationCore::current();
    const auto answer = app ? app->askSaveChanges(name) : ApplicationCore::SaveAnswer::Cancel;
    if (answer == ApplicationCore::SaveAnswer::Cancel)
        return false;
    if (answer == ApplicationCore::SaveAnswer::Save)
        return doFileSave();
    return true;
}

bool Document::doFileSave()
{
    return doSave(m_pathName);
}

bool Document::doSave(const QString &path, bool replace)
{
    QString target = path;
    if (target.isEmpty()) {
        // An empty path means Save As. A title Untitled with extension .txt proposes Untitled.txt,
        // and a title that already ends in .txt is proposed unchanged.
        QString proposed = m_title;
        const QString ext = m_template ? m_template->documentType().filterExt : QString();
        if (!proposed.isEmpty() && !ext.isEmpty() && !proposed.endsWith(ext))
            proposed += ext;
        ApplicationCore *app = ApplicationCore::current();
        if (!app || !app->doPromptFileName(proposed, false, m_template))
            return false;
        target = proposed;
    }
    if (!onSaveDocument(target))
        return false;
    // With replace false a copy is written and the document keeps its path and title.
    if (replace)
        setPathName(target);
    return true;
}

void Document::addView(DocumentView *view)
{
    // A view already in the list is neither added again nor told its document again.
    if (!m_views.contains(view)) {
        m_views.append(view);
        view->setDocument(this);
    }
}

void Document::removeView(DocumentView *view)
{
    // Every occurrence is removed, and the view's document is cleared even if it was not in the
    // list.
    m_views.removeAll(view);
    view->setDocument(nullptr);
}

void Document::updateAllViews(DocumentView *sender)
{
    // Each view except the sender is told; with a null sender, every view is.
    for (DocumentView *view : std::as_const(m_views)) {
        if (view != sender)
            view->onDocumentUpdate(sender);
    }
}

} // namespace fw
