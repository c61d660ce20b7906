#pragma once

#include "ProgramFixture.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace viewtest {

// The base of the suites that add files through the form: the program with
// an index.jsp in its application folder, and a folder of material to add.
class AddingFilesTest : public QObject
{
    Q_OBJECT

protected:
    // From init(): a fresh program with its first document.
    void startProgram();
    // From cleanup(): every dialog was expected and answered, unless the
    // test failed already; the folders get their permissions back.
    void endProgram();
    // Gives the program's install the JDK and the server's JARs of the runtime
    // the build provisioned, by links, so that the learner's sources compile.
    bool provideCompiler() const;
    // Writes a file of material; its path, or empty when it cannot.
    QString source(const QString &relative, const QByteArray &content) const;

    std::unique_ptr<testsupport::ProgramFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_sources;
};

// Drops the paths on the form's JSP list, delivered where Qt delivers a drop
// over it, and waits until the program has handled them and its dialogs were
// answered; false when the form did not take the drop.
bool dropOnForm(testsupport::ProgramFixture &fixture, const QStringList &paths);

} // namespace viewtest
