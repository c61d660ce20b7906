/*
 * Table-driven test of CCommandLineInfo::ParseCommandLine, where parse_data builds one row per
 * argument list, paired with an Expected record, and parse runs the parser on a fresh object and
 * compares every public field with that record. Expected starts from the values an empty command
 * line must give, and the helpers command, perUser and notUserControlled change only the fields a
 * row needs. The rows cover file paths, print and print-to arguments, the register switches, DDE,
 * embedding, automation and which switches fold case.
 */
#include "app/CommandLineInfo.h"

#include <QTest>

// The command-line parser over the whole switch table, the case rules, the
// printer arguments and the rule that lets an absolute path be a file.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

namespace {

// Expected result of one parse, with defaults equal to the "no arguments" row so each row states
// only what differs.
struct Expected
{
    CCommandLineInfo::ShellCommand command = CCommandLineInfo::FileNew;
    QString file;
    // Left empty, parse compares all three printer fields with empty strings; when set it needs
    // exactly three entries.
    QStringList printTo; // printer, driver, port
    bool embedded = false;
    bool automated = false;
    bool perUser = false;
    // True by default; the DDE, embedding and automation rows clear it through notUserControlled.
    bool userControl = true;
};

// Sets only the command and file, so every flag keeps its default.
Expected command(CCommandLineInfo::ShellCommand shellCommand, const QString &file = QString())
{
    Expected expected;
    expected.command = shellCommand;
    expected.file = file;
    return expected;
}

Expected perUser(CCommandLineInfo::ShellCommand shellCommand)
{
    Expected expected = command(shellCommand);
    expected.perUser = true;
    return expected;
}

// Takes the record by value and returns the changed copy, so a call to command can be wrapped
// inline.
Expected notUserControlled(Expected expected)
{
    expected.userControl = false;
    return expected;
}

} // namespace

// Registers Expected with the meta-type system so addColumn<Expected> and QFETCH can carry it.
Q_DECLARE_METATYPE(Expected)

void TestCommandLine::parse_data()
{
    using C = CCommandLineInfo;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Expected>("expected");

    // Starts with '/', the same character as the switch prefix, so rows using it check that an
    // absolute path is taken as a file.
    const QString doc = QStringLiteral("/home/u/a.bdk");

    QTest::newRow("no arguments") << QStringList{} << Expected{};
    QTest::newRow("absolute file path") << QStringList{doc} << command(C::FileOpen, doc);
    QTest::newRow("relative file path") << QStringList{QStringLiteral("a.bdk")} << command(C::FileOpen, QStringLiteral("a.bdk"));
    // The whole argument is matched against the switch names, so a path merely ending in
    // "Register" stays a file.
    QTest::newRow("absolute path ending in a switch name")
        << QStringList{QStringLiteral("/tmp/Register")} << command(C::FileOpen, QStringLiteral("/tmp/Register"));
    // A second file neither replaces the first nor changes the command.
    QTest::newRow("first file wins") << QStringList{doc, QStringLiteral("/home/u/b.bdk")} << command(C::FileOpen, doc);
    // Unknown switches, a lone "-" among them, are dropped without taking the following path with
    // them.
    QTest::newRow("unknown switches are ignored")
        << QStringList{QStringLiteral("-foo"), QStringLiteral("--help"), QStringLiteral("-"), doc} << command(C::FileOpen, doc);

    QTest::newRow("-p file") << QStringList{QStringLiteral("-p"), doc} << command(C::FilePrint, doc);
    // A switch after the file still applies, so order does not matter here.
    QTest::newRow("file /p") << QStringList{doc, QStringLiteral("/p")} << command(C::FilePrint, doc);
    // Unlike the register switches, p does not fold case: "/P" is dropped as an unknown switch
    // instead of being read as a path, and doc is opened.
    QTest::newRow("/P file opens it") << QStringList{QStringLiteral("/P"), doc} << command(C::FileOpen, doc);
    QTest::newRow("-P file opens it") << QStringList{QStringLiteral("-P"), doc} << command(C::FileOpen, doc);
    Expected printTo = command(C::FilePrintTo, doc);
    // The three arguments after the file are taken in order as printer, driver and port.
    printTo.printTo = QStringList{QStringLiteral("Laser 5"), QStringLiteral("winspool"), QStringLiteral("LPT1:")};
    QTest::newRow("-pt file printer driver port")
        << QStringList{QStringLiteral("-pt"), doc, QStringLiteral("Laser 5"), QStringLiteral("winspool"), QStringLiteral("LPT1:")}
        << printTo;
    // A fourth argument after the port is ignored.
    QTest::newRow("file /pt printer driver port, extra ignored")
        << QStringList{doc, QStringLiteral("/pt"), QStringLiteral("Laser 5"), QStringLiteral("winspool"),
                       QStringLiteral("LPT1:"), QStringLiteral("extra")}
        << printTo;
    // With -PT unknown, "Laser 5" becomes neither a printer nor the file, since doc came first.
    QTest::newRow("-PT is no print-to: the printer is no file")
        << QStringList{QStringLiteral("-PT"), doc, QStringLiteral("Laser 5")} << command(C::FileOpen, doc);
    QTest::newRow("printer arguments only follow pt")
        << QStringList{QStringLiteral("-p"), doc, QStringLiteral("Laser 5")} << command(C::FilePrint, doc);

    // The register switches match in any ASCII case with either prefix, and regserver spellings
    // are aliases.
    QTest::newRow("/Register") << QStringList{QStringLiteral("/Register")} << command(C::AppRegister);
    QTest::newRow("-REGISTER") << QStringList{QStringLiteral("-REGISTER")} << command(C::AppRegister);
    QTest::newRow("/regserver") << QStringList{QStringLiteral("/regserver")} << command(C::AppRegister);
    QTest::newRow("-RegisterPerUser") << QStringList{QStringLiteral("-RegisterPerUser")} << perUser(C::AppRegister);
    QTest::newRow("/REGSERVERPERUSER") << QStringList{QStringLiteral("/REGSERVERPERUSER")} << perUser(C::AppRegister);
    QTest::newRow("/Unregister") << QStringList{QStringLiteral("/Unregister")} << command(C::AppUnregister);
    QTest::newRow("-unregserver") << QStringList{QStringLiteral("-unregserver")} << command(C::AppUnregister);
    QTest::newRow("/UnregisterPerUser") << QStringList{QStringLiteral("/UnregisterPerUser")} << perUser(C::AppUnregister);
    QTest::newRow("-unregserverperuser") << QStringList{QStringLiteral("-unregserverperuser")} << perUser(C::AppUnregister);
    // Only ASCII letters fold: a long s is no s.
    QTest::newRow("-Regi\u017Fter is no switch") << QStringList{QStringLiteral("-Regi\u017Fter")} << Expected{};
    // The long-s spelling matches no switch, and since it starts with '/' it is kept as an
    // absolute file path.
    QTest::newRow("/Regi\u017Fter is a file") << QStringList{QStringLiteral("/Regi\u017Fter")}
                                               << command(C::FileOpen, QStringLiteral("/Regi\u017Fter"));

    // -dde sets FileDDE and clears user control.
    QTest::newRow("-dde") << QStringList{QStringLiteral("-dde")} << notUserControlled(command(C::FileDDE));
    // Dropped without becoming a file path, leaving every default in place.
    QTest::newRow("/DDE is ignored") << QStringList{QStringLiteral("/DDE")} << Expected{};

    // Embedding keeps the default command and only sets the embedded flag and clears user control.
    Expected embedded = notUserControlled(Expected{});
    embedded.embedded = true;
    QTest::newRow("-Embedding") << QStringList{QStringLiteral("-Embedding")} << embedded;
    QTest::newRow("/embedding") << QStringList{QStringLiteral("/embedding")} << embedded;
    Expected automated = notUserControlled(Expected{});
    automated.automated = true;
    QTest::newRow("/Automation") << QStringList{QStringLiteral("/Automation")} << automated;
    QTest::newRow("-AUTOMATION") << QStringList{QStringLiteral("-AUTOMATION")} << automated;

    // Both are kept; start-up lets the automation run win.
    Expected automatedUnregister = automated;
    automatedUnregister.command = C::AppUnregister;
    QTest::newRow("/Automation /Unregister")
        << QStringList{QStringLiteral("/Automation"), QStringLiteral("/Unregister")} << automatedUnregister;
    Expected embeddedUnregister = embedded;
    embeddedUnregister.command = C::AppUnregister;
    QTest::newRow("/Embedding /Unregister")
        << QStringList{QStringLiteral("/Embedding"), QStringLiteral("/Unregister")} << embeddedUnregister;
    // A file after -Embedding gives FileOpen, while the embedded flags stay set.
    Expected embeddedFile = embedded;
    embeddedFile.command = C::FileOpen;
    embeddedFile.file = doc;
    QTest::newRow("-Embedding file") << QStringList{QStringLiteral("-Embedding"), doc} << embeddedFile;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Expected, expected);

    // A fresh object per row, so nothing carries over from the previous row.
    CCommandLineInfo info;
    info.ParseCommandLine(arguments);

    QCOMPARE(info.m_nShellCommand, expected.command);
    QCOMPARE(info.m_strFileName, expected.file);
    // An empty list stands for three empty strings, so at(0) to at(2) are always valid.
    const QStringList printTo = expected.printTo.isEmpty() ? QStringList{QString(), QString(), QString()} : expected.printTo;
    QCOMPARE(info.m_strPrinterName, printTo.at(0));
    QCOMPARE(info.m_strDriverName, printTo.at(1));
    QCOMPARE(info.m_strPortName, printTo.at(2));
    QCOMPARE(info.m_bRunEmbedded, expected.embedded);
    QCOMPARE(info.m_bRunAutomated, expected.automated);
    QCOMPARE(info.m_bRegisterPerUser, expected.perUser);
    QCOMPARE(info.m_bUserControl, expected.userControl);
    // The splash is expected exactly when neither embedded nor automated, so no column of its own
    // is needed.
    QCOMPARE(info.m_bShowSplash, !expected.embedded && !expected.automated);
}

// Builds main on a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
