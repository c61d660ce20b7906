#include "model/AppReload.h"

#include "model/WebApp.h"
#include "model/WebLayout.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appreload {

namespace {

QString webInf(const CWebApp &app)
{
    return weblayout::pathIn(app.GetAppDir(), weblayout::Folder::WebInf);
}

// The marker holds one line, "stamp N", N counting the stamps.
constexpr char kCountPrefix[] = "stamp ";
constexpr size_t kMaxCountBytes = 32;

qint64 msOf(const timespec &t)
{
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

bool readAtStart(const CWebApp &app, const QString &target)
{
    // The path is taken as the folder it names, not by its letters.
    const QString clean = QDir::cleanPath(target);
    const QString appDir = QDir::cleanPath(app.GetAppDir()) + QLatin1Char('/');
    return clean.startsWith(appDir) && weblayout::readAtStart(clean.mid(appDir.size()));
}

QString markerPath(const CWebApp &app)
{
    return webInf(app) + QLatin1Char('/') + QLatin1String(kMarkerName);
}

bool requestReload(const CWebApp &app)
{
    const QByteArray path = QFile::encodeName(markerPath(app));
    // Never through a link: the marker is ours, in a folder the user fills.
    // Non-blocking, so that a named pipe in its place fails rather than waits.
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = false;
    int fd = ::open(path.constData(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(path.constData(), flags);
    }
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        ok = false;
    }
    // The count of stamps, which the server compares as well: on a file
    // system that keeps whole seconds, two stamps in one second share a time.
    if (ok) {
        char current[kMaxCountBytes] = {};
        const ssize_t n = st.st_size <= qint64(sizeof current) ? ::pread(fd, current, sizeof current, 0) : 0;
        const QByteArray line = QByteArray(current, qMax<ssize_t>(n, 0)).trimmed();
        bool counted = false;
        const quint64 count = line.startsWith(kCountPrefix) ? line.mid(qstrlen(kCountPrefix)).toULongLong(&counted) : 0;
        const QByteArray next = kCountPrefix + QByteArray::number(counted ? count + 1 : 1) + '\n';
        ok = ::pwrite(fd, next.constData(), size_t(next.size()), 0) == next.size() && ::ftruncate(fd, next.size()) == 0;
    }
    timespec now {};
    if (ok)
        ok = ::clock_gettime(CLOCK_REALTIME, &now) == 0;
    if (ok) {
        // The server reloads when the marker differs from what the application
        // read as it last started, to the millisecond. Always later than the time
        // it has, so that no two stamps, however close, ever look alike.
        const qint64 stamp = created ? msOf(now) : qMax(msOf(now), msOf(st.st_mtim) + 1);
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(stamp / 1000), long(stamp % 1000) * 1000000}};
        ok = ::futimens(fd, times) == 0;
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

} // namespace appreload
