#pragma once

#include <QByteArray>
#include <QString>

// The name a Java class file gives itself. The server's class loader finds a
// class at the path of that name below WEB-INF/classes, whatever the file was
// called when the user chose it, so the copy goes by this name alone.
namespace classfile {

// Why no name could be read.
enum class Problem {
    None,
    Unreadable,     // the file cannot be opened or read; see Result::error
    NotAFile,       // a folder, a pipe or a device
    TooLarge,       // larger than any class file the server would load here
    BadMagic,       // it does not start with 0xCAFEBABE
    Truncated,      // it ends inside its header or constant pool
    BadConstant,    // an unknown constant kind, or an index of the wrong kind
    BadName,        // the declared name is not a valid binary name, or no file can carry it
};

struct Result
{
    Problem problem = Problem::None;
    // The binary name in its internal form, packages separated by '/'
    // ("shop/Item", "shop/Cart$Line", "Greeter").
    QString name;
    // The system's error number, for Unreadable.
    int error = 0;

    bool ok() const { return problem == Problem::None; }
    // The path below WEB-INF/classes: the name with ".class".
    QString relativePath() const { return name + QStringLiteral(".class"); }
};

// Class files larger than this are refused without being read through.
inline constexpr qint64 kMaxClassFileSize = 64 * 1024 * 1024;

// Reads the class's own name (this_class) from the bytes of a class file.
// Every count and index is checked against the data, so any input gives a
// result, never a read past its end. The name must be a binary name whose
// every package and the class itself can be a file name: no empty part, no
// '.', ';', '[', NUL or control character, no part longer than a file name
// may be, and proper Unicode.
Result parse(const QByteArray &data);

// The same for a file on disk, read without following it into a pipe or a
// device.
Result read(const QString &path);

} // namespace classfile
