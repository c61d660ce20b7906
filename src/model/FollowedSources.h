#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class CWebApp;

// Where each file of the application came from, so that the program can
// follow the learner's files as they are saved: the files chosen and the
// folders dropped (the origins), and for each learner's file what it became
// in the application and what it was then. Kept per application in the
// server's folder, beside the application itself, never in the document.
namespace followed {

// What a learner's file was when it was placed: enough to tell a save.
struct Stamp
{
    qint64 modifiedMs = -1;
    qint64 size = -1;

    bool operator==(const Stamp &) const = default;
};
// The file's stamp now; the default one when it is not there.
Stamp stampOf(const QString &path);

struct Origin
{
    QString path;
    bool folder = false;

    bool operator==(const Origin &) const = default;
};

class Record
{
public:
    // The record of APP, in its server's folder.
    static QString fileOf(const CWebApp &app);

    Record() = default;
    explicit Record(const QString &file) : m_file(file) {}

    // Reads the record; an absent or unreadable one is empty. False when it
    // was there and could not be read.
    bool load();
    // Writes it whole, in place of the old one in one step; false with the
    // reason in errorString() when it cannot.
    bool save();
    QString errorString() const { return m_error; }
    QString file() const { return m_file; }

    const QList<Origin> &origins() const { return m_origins; }
    // A set was added from PATHS, its chosen files and dropped folders: each
    // is followed from now on. A folder covers the files and folders in it,
    // which are not followed on their own again.
    void addOrigins(const QStringList &paths);
    // SOURCE became TARGETS in the application (a source's classes, or the
    // file itself), as it was at STAMP. Another learner's file that gave one
    // of those targets gives it no longer.
    void placed(const QString &source, const QStringList &targets, const Stamp &stamp);
    // TARGET was deleted from the application: whatever gave it is no longer
    // followed.
    void removedTarget(const QString &target);

    // Whether SOURCE is to be placed again now that it is at NOW: it changed
    // since it was placed, or was never placed, and was not deleted from the
    // application since.
    bool wanted(const QString &source, const Stamp &now) const;
    // The origin that covers PATH, or null.
    const Origin *originOf(const QString &path) const;

private:
    struct Placed
    {
        QStringList targets;
        Stamp stamp;
    };

    QString m_file;
    QString m_error;
    QList<Origin> m_origins;
    QHash<QString, Placed> m_placed;
    // Learner's files in followed folders whose application file was deleted.
    QSet<QString> m_dropped;
};

} // namespace followed
