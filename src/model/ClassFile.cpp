#include "model/ClassFile.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace classfile {

namespace {

// Constant pool tags, as the class file format numbers them.
enum Tag : quint8 {
    Utf8 = 1,
    Integer = 3,
    Float = 4,
    Long = 5,
    Double = 6,
    Class = 7,
    String = 8,
    FieldRef = 9,
    MethodRef = 10,
    InterfaceMethodRef = 11,
    NameAndType = 12,
    MethodHandle = 15,
    MethodType = 16,
    Dynamic = 17,
    InvokeDynamic = 18,
    Module = 19,
    Package = 20,
};

// Reads big-endian numbers from the data and remembers running short.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    bool has(qsizetype count) const { return count >= 0 && m_data.size() - m_at >= count; }
    bool skip(qsizetype count)
    {
        if (!has(count))
            return false;
        m_at += count;
        return true;
    }
    bool u1(quint32 &value) { return number(1, value); }
    bool u2(quint32 &value) { return number(2, value); }
    bool u4(quint32 &value) { return number(4, value); }
    qsizetype at() const { return m_at; }

private:
    bool number(int size, quint32 &value)
    {
        if (!has(size))
            return false;
        value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | static_cast<unsigned char>(m_data.at(m_at + i));
        m_at += size;
        return true;
    }

    const QByteArray &m_data;
    qsizetype m_at = 0;
};

// Java writes its strings in "modified UTF-8": NUL as two bytes, and
// characters beyond the basic plane as two separately encoded surrogates.
// False for anything else, and for a NUL, which no name may hold.
bool decodeModifiedUtf8(const char *bytes, qsizetype size, QString &text)
{
    text.clear();
    text.reserve(size);
    auto continuation = [bytes](qsizetype i) { return (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80; };
    for (qsizetype i = 0; i < size;) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        char16_t unit;
        if (lead >= 0x01 && lead < 0x80) {
            unit = lead;
            i += 1;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < size && continuation(i + 1)) {
            unit = char16_t(((lead & 0x1F) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3F));
            if (unit == 0)
                return false;
            i += 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < size && continuation(i + 1) && continuation(i + 2)) {
            unit = char16_t(((lead & 0x0F) << 12) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3F) << 6)
                            | (static_cast<unsigned char>(bytes[i + 2]) & 0x3F));
            i += 3;
        } else {
            return false;
        }
        text.append(QChar(unit));
    }
    // Surrogates must come in pairs, or no file name can carry the text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

// A binary name in internal form whose every part is a file name the class
// loader will look for: what the format forbids in a part ('.', ';', '[',
// '/') and what no file name should hold (control characters) are refused,
// and so are parts longer than a file name may be.
bool isUsableBinaryName(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QList<QStringView> parts = QStringView(name).split(QLatin1Char('/'));
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QStringView part = parts.at(p);
        if (part.isEmpty())
            return false;
        for (const QChar c : part) {
            if (c == QLatin1Char('.') || c == QLatin1Char(';') || c == QLatin1Char('[') || c.unicode() < 0x20
                || c.unicode() == 0x7F)
                return false;
        }
        const qsizetype bytes = part.toUtf8().size() + (p == parts.size() - 1 ? 6 : 0); // ".class"
        if (bytes > 255)
            return false;
    }
    return true;
}

Result failed(Problem problem)
{
    Result result;
    result.problem = problem;
    return result;
}

} // namespace

Result parse(const QByteArray &data)
{
    Reader in(data);
    quint32 magic = 0;
    if (!in.u4(magic))
        return failed(data.size() >= 4 ? Problem::BadMagic : Problem::Truncated);
    if (magic != 0xCAFEBABE)
        return failed(Problem::BadMagic);
    quint32 count = 0;
    if (!in.skip(4) || !in.u2(count)) // minor and major version
        return failed(Problem::Truncated);

    // Entry i of the pool (1 .. count-1): its tag, and for a Utf8 its bytes,
    // for a Class the index of its name.
    struct Entry
    {
        quint8 tag = 0;
        qsizetype offset = 0;
        quint32 value = 0;
    };
    QList<Entry> pool;
    pool.resize(qsizetype(count));
    for (quint32 i = 1; i < count; ++i) {
        quint32 tag = 0;
        if (!in.u1(tag))
            return failed(Problem::Truncated);
        Entry &entry = pool[i];
        entry.tag = quint8(tag);
        quint32 skipped = 0;
        bool whole = true;
        switch (tag) {
        case Utf8:
            whole = in.u2(entry.value);
            entry.offset = in.at();
            whole = whole && in.skip(entry.value);
            break;
        case Class:
        case String:
        case MethodType:
        case Module:
        case Package:
            whole = in.u2(entry.value);
            break;
        case Integer:
        case Float:
        case FieldRef:
        case MethodRef:
        case InterfaceMethodRef:
        case NameAndType:
        case Dynamic:
        case InvokeDynamic:
            whole = in.u4(skipped);
            break;
        case MethodHandle:
            whole = in.skip(3);
            break;
        case Long:
        case Double:
            // Eight bytes that take two entries of the pool.
            whole = in.skip(8);
            ++i;
            break;
        default:
            return failed(Problem::BadConstant);
        }
        if (!whole)
            return failed(Problem::Truncated);
    }

    quint32 thisClass = 0;
    if (!in.skip(2) || !in.u2(thisClass)) // access flags
        return failed(Problem::Truncated);
    if (thisClass == 0 || thisClass >= count || pool.at(thisClass).tag != Class)
        return failed(Problem::BadConstant);
    const quint32 nameIndex = pool.at(thisClass).value;
    if (nameIndex == 0 || nameIndex >= count || pool.at(nameIndex).tag != Utf8)
        return failed(Problem::BadConstant);

    const Entry &name = pool.at(nameIndex);
    Result result;
    if (!decodeModifiedUtf8(data.constData() + name.offset, qsizetype(name.value), result.name)
        || !isUsableBinaryName(result.name))
        return failed(Problem::BadName);
    return result;
}

Result read(const QString &path)
{
    auto unreadable = [](int error) {
        Result result = failed(Problem::Unreadable);
        result.error = error;
        return result;
    };
    // Opened without blocking, so a pipe cannot hang us before the check.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return unreadable(errno);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unreadable(EIO);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return unreadable(errno);
    if (!S_ISREG(st.st_mode))
        return failed(Problem::NotAFile);
    if (st.st_size > kMaxClassFileSize)
        return failed(Problem::TooLarge);
    // One byte more than the size: a file that grew meanwhile is still read
    // no further than the limit.
    const QByteArray data = file.read(qMin<qint64>(st.st_size + 1, kMaxClassFileSize));
    if (file.error() != QFileDevice::NoError)
        return unreadable(EIO);
    return parse(data);
}

} // namespace classfile
