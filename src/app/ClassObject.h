#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QString>

class CBrewdeckDoc;

namespace fw {
class SingleDocTemplate;
}

// The class object that an automation run serves at "/" on the session bus.
// It is single-use: it makes one document for one client and then gives up
// the bus name, so the bus starts a new instance for the next client. Calls
// that reached it before it gave the name up (many clients at once) are
// handed on to the next instance, so every client gets its own at the first
// call. The client's leaving the bus is its final release of the document.
// One user has at most kMaxInstances documents served at once; a request
// beyond them is refused.
class ClassObject : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    ClassObject(const QDBusConnection &bus, const QString &busName, fw::SingleDocTemplate *docTemplate);
    ~ClassObject() override;

    static QString documentPath();

    // How many instances of one user may serve a client at the same time.
    static constexpr int kMaxInstances = 32;

public slots:
    // Makes the caller's document: a new document with its frame and view, all
    // invisible, marked as modified; returns the document's object path and
    // the unique bus name of the instance that holds it.
    QDBusObjectPath CreateInstance(QString &owner);
    // The same for a client that asked an instance already taken; answers
    // the error "Used" when this one is taken too. CLIENT is a unique bus
    // name (":1.42") of a connection still on the bus; any other name is
    // refused, since the instance lives until that name leaves.
    QDBusObjectPath CreateInstanceFor(const QString &client, QString &owner);

private:
    QDBusObjectPath makeDocument(const QString &client, QString &owner);
    // Hands a caller's request on to the next instance and relays its answer.
    void handOn(const QDBusMessage &request, const QString &client, int tries);

    // The client's final release: its document closes, and with it the
    // instance.
    void release();
    // Takes one of this user's instance slots for the life of the process;
    // false, with the error sent, when none is free.
    bool takeSlot();

    QDBusConnection m_bus;
    QString m_busName;
    fw::SingleDocTemplate *m_template;
    bool m_used = false;
    // Requests handed on and not answered yet; the instance stays for them.
    int m_handingOn = 0;
    bool m_releasePending = false;
    QPointer<CBrewdeckDoc> m_document;
    // The slot file this instance holds locked; the kernel lets go of the
    // lock when the process ends, however it ends.
    int m_slot = -1;
};
