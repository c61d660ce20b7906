#include "CoreSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

namespace testsupport {

namespace {

const char *const kVariables[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"};

} // namespace

SandboxedHome::SandboxedHome()
{
    const QString folders[4] = {home(), configHome(), dataHome(), m_dir.path() + QStringLiteral("/runtime")};
    for (int i = 0; i < 4; ++i) {
        QDir().mkpath(folders[i]);
        if (const char *old = std::getenv(kVariables[i])) {
            m_had[i] = true;
            m_saved[i] = old;
        }
        ::setenv(kVariables[i], QFile::encodeName(folders[i]).constData(), 1);
    }
    ::chmod(QFile::encodeName(folders[3]).constData(), 0700);
}

SandboxedHome::~SandboxedHome()
{
    for (int i = 0; i < 4; ++i) {
        if (m_had[i])
            ::setenv(kVariables[i], m_saved[i].constData(), 1);
        else
            ::unsetenv(kVariables[i]);
    }
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray classFileBytes(const QByteArray &internalName)
{
    QByteArray data;
    auto u1 = [&data](int v) { data.append(char(v & 0xFF)); };
    auto u2 = [&u1](int v) {
        u1(v >> 8);
        u1(v);
    };
    auto utf8 = [&](const QByteArray &text) {
        u1(1);
        u2(int(text.size()));
        data.append(text);
    };
    data.append("\xCA\xFE\xBA\xBE", 4);
    u2(0);
    u2(52); // Java 8
    // #1-2 a Long, #3 the name, #4 its class, #5 Object's name, #6 its class.
    u2(7);
    u1(5);
    data.append(QByteArray(8, '\0'));
    utf8(internalName);
    u1(7);
    u2(3);
    utf8("java/lang/Object");
    u1(7);
    u2(5);
    u2(0x21); // public super
    u2(4);    // this class
    u2(6);    // super class
    u2(0);    // interfaces
    u2(0);    // fields
    u2(0);    // methods
    u2(0);    // attributes
    return data;
}

} // namespace testsupport
