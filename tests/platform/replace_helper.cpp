// Replaces a file the way the program does, as a process of its own, so that
// a test can kill it at any system call of the replace.
//   replace_helper SOURCE FOLDER
#include "platform/FileCopy.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    platform::CopyCallbacks callbacks;
    callbacks.confirmReplace = [](const QString &) { return true; };
    const auto result = platform::copyFileInto(QFile::decodeName(argv[1]), QFile::decodeName(argv[2]), callbacks);
    std::printf("%s\n", qPrintable(result.trashedOld));
    return result.outcome == platform::CopyOutcome::Copied ? 0 : 1;
}
