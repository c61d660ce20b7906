#include "view/BrewdeckView.h"

#include "framework/Application.h"
#include "framework/FrameWindow.h"
#include "model/JavaCompiler.h"
#include "model/WebLayout.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {

// A dropped document opens wherever it lands, as on the frame.
bool isDocumentFile(const QString &path)
{
    return path.endsWith(QLatin1String(".bdk"), Qt::CaseInsensitive) && !QFileInfo(path).isDir();
}

} // namespace

void CBrewdeckView::dragEnterEvent(QDragEnterEvent *event)
{
    const QStringList paths = fw::localFilesOf(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Sources on their way: the compiler starts while the learner drags,
    // so that it is warm when they are dropped.
    const bool sources = std::any_of(paths.cbegin(), paths.cend(), [](const QString &path) {
        return weblayout::isSourceName(QFileInfo(path).fileName()) || QFileInfo(path + QStringLiteral("/src")).isDir();
    });
    if (sources) {
        if (javacompiler::JavaCompiler *compiler = javaCompiler())
            compiler->prepare();
    }
}

void CBrewdeckView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fw::localFilesOf(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CBrewdeckView::dropEvent(QDropEvent *event)
{
    const QStringList paths = fw::localFilesOf(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    if (fw::FrameWindow *frame = parentFrame())
        frame->activateWindow();
    QStringList documents;
    QStringList content;
    for (const QString &path : paths)
        (isDocumentFile(path) ? documents : content) << path;
    // Handled once the drop is over: adding and opening may ask questions in
    // modal dialogs, which must not run while the drag source waits. The
    // files go in first, for the document they were dropped on.
    QMetaObject::invokeMethod(
        this,
        [this, documents, content] {
            if (!content.isEmpty())
                AddFiles(content);
            for (const QString &file : documents) {
                if (fw::Application *app = fw::Application::current())
                    app->openDocumentFile(file);
            }
        },
        Qt::QueuedConnection);
}
