#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The real server as the round-trip suites see it from outside: its pages
// over HTTP and its JVMs in the process table.
namespace viewtest {

// The HTTP status of a page ("000" when nothing answers) and its body.
struct Page
{
    QString status;
    QByteArray body;
};

// EXTRA goes to curl before the address: a request body, headers.
Page fetch(const QString &address, const QStringList &extra = {});

// Asks until the page answers 200 with the text, or the time is up; a page
// that is still being reloaded or compiled may answer otherwise meanwhile.
Page waitForPage(const QString &address, const QByteArray &text, int seconds);

// The JVMs of the server whose exact catalina.base argument is BASE.
QList<qint64> serverProcesses(const QString &base);

} // namespace viewtest
