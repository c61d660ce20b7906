/*
 * Turns a list of command-line arguments into the fields of CCommandLineInfo. ParseCommandLine
 * decides for each argument whether it is a switch, strips the switch's leading character and
 * hands it to ParseParam. ParseParam sends switches to ParseParamFlag, which looks them up in a
 * fixed table, and plain words to ParseParamNotFlag, which fills the file name and the print-to
 * names in turn. ParseLast runs after every argument but acts only on the last one. With an empty
 * list ParseLast never runs, so every field keeps its starting value.
 */
#include "app/CommandLineInfo.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace {

// Exact compares with plain QString equality; Any folds ASCII letters only, as
// equalsIgnoringAsciiCase does.
enum class Case { Exact, Any };

enum class Effect { PrintTo, Print, Register, RegisterPerUser, Unregister, UnregisterPerUser, Dde, Embedding, Automation };

struct Switch
{
    QLatin1String name;
    Case comparison;
    Effect effect;
};

// Every switch, in the order in which they are tried; the first match wins.
constexpr Switch kSwitches[] = {
    {QLatin1String("pt"), Case::Exact, Effect::PrintTo},
    {QLatin1String("p"), Case::Exact, Effect::Print},
    {QLatin1String("Register"), Case::Any, Effect::Register},
    {QLatin1String("Regserver"), Case::Any, Effect::Register},
    {QLatin1String("RegisterPerUser"), Case::Any, Effect::RegisterPerUser},
    {QLatin1String("RegserverPerUser"), Case::Any, Effect::RegisterPerUser},
    {QLatin1String("Unregister"), Case::Any, Effect::Unregister},
    {QLatin1String("Unregserver"), Case::Any, Effect::Unregister},
    {QLatin1String("UnregisterPerUser"), Case::Any, Effect::UnregisterPerUser},
    {QLatin1String("UnregserverPerUser"), Case::Any, Effect::UnregisterPerUser},
    {QLatin1String("dde"), Case::Exact, Effect::Dde},
    {QLatin1String("Embedding"), Case::Any, Effect::Embedding},
    {QLatin1String("Automation"), Case::Any, Effect::Automation},
};

// Only 'A' to 'Z' move: u'R' (0x52) plus 0x20 gives u'r' (0x72); digits, punctuation and non-ASCII
// letters come back unchanged.
char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Only ASCII letters fold: the switches were always compared as narrow
// strings, where no other character could stand for a letter of theirs.
bool equalsIgnoringAsciiCase(const QString &text, QLatin1String name)
{
    // Equal length is required first, so "Reg" never matches "Register" as a prefix; the loop then
    // compares character by character.
    if (text.size() != name.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The table's char goes through unsigned char so that a Latin-1 byte above 127 keeps its
        // value instead of turning negative on the way to char16_t.
        if (asciiLower(text.at(i).unicode()) != asciiLower(static_cast<unsigned char>(name.at(i).toLatin1())))
            return false;
    }
    return true;
}

bool matches(const QString &param, const Switch &known)
{
    return known.comparison == Case::Exact ? param == known.name : equalsIgnoringAsciiCase(param, known.name);
}

} // namespace

// Any argument that starts with '-' is a switch, even an unknown one such as "-x". One that starts
// with '/' is a switch only when the rest names a table entry in any case, so a path like
// "/home/a.brew" stays a file name.
bool CCommandLineInfo::IsSwitch(const QString &argument)
{
    if (argument.startsWith(QLatin1Char('-')))
        return true;
    if (!argument.startsWith(QLatin1Char('/')))
        return false;
    // "/P" still counts as a switch, one that then matches nothing: only the
    // names decide, not their case.
    const QString rest = argument.mid(1);
    for (const Switch &known : kSwitches) {
        if (equalsIgnoringAsciiCase(rest, known.name))
            return true;
    }
    return false;
}

void CCommandLineInfo::ParseCommandLine(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool isSwitch = IsSwitch(argument);
        // A switch loses its first character, so "-pt" arrives as "pt". isLast is true only for
        // the final index.
        ParseParam(isSwitch ? argument.mid(1) : argument, isSwitch, i + 1 == arguments.size());
    }
}

void CCommandLineInfo::ParseParam(const QString &param, bool isSwitch, bool isLast)
{
    if (isSwitch)
        ParseParamFlag(param);
    else
        ParseParamNotFlag(param);
    ParseLast(isLast);
}

void CCommandLineInfo::ParseParamFlag(const QString &param)
{
    // The first entry in table order wins. A switch that matches nothing changes no field: "-P"
    // matches neither "pt" nor "p", because those two compare exactly.
    const Switch *known = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                       [&](const Switch &candidate) { return matches(param, candidate); });
    if (known == std::end(kSwitches))
        return;
    switch (known->effect) {
    case Effect::PrintTo:
        m_nShellCommand = FilePrintTo;
        break;
    case Effect::Print:
        m_nShellCommand = FilePrint;
        break;
    // The per-user variants set their flag and then fall through to the plain case, which sets the
    // command.
    case Effect::RegisterPerUser:
        m_bRegisterPerUser = true;
        [[fallthrough]];
    case Effect::Register:
        m_nShellCommand = AppRegister;
        break;
    case Effect::UnregisterPerUser:
        m_bRegisterPerUser = true;
        [[fallthrough]];
    case Effect::Unregister:
        m_nShellCommand = AppUnregister;
        break;
    case Effect::Dde:
        m_nShellCommand = FileDDE;
        m_bUserControl = false;
        break;
    case Effect::Embedding:
        m_bRunEmbedded = true;
        m_bShowSplash = false;
        m_bUserControl = false;
        break;
    case Effect::Automation:
        m_bRunAutomated = true;
        m_bShowSplash = false;
        m_bUserControl = false;
        break;
    }
}

void CCommandLineInfo::ParseParamNotFlag(const QString &param)
{
    // The first plain word becomes the file name. While the command is print-to, the following
    // words fill printer, driver and port in that order; any word beyond them is dropped. A word
    // that comes before "-pt" is never taken as a printer.
    if (m_strFileName.isEmpty())
        m_strFileName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.isEmpty())
        m_strPrinterName = param;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.isEmpty())
        m_strDriverName = param;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.isEmpty())
        m_strPortName = param;
}

void CCommandLineInfo::ParseLast(bool isLast)
{
    if (!isLast)
        return;
    // A command still FileNew at the last argument becomes FileOpen once a file name was given;
    // print and register commands stay as they are.
    if (m_nShellCommand == FileNew && !m_strFileName.isEmpty())
        m_nShellCommand = FileOpen;
    // The splash flag is recomputed here from the two run flags, so it is on exactly when neither
    // embedding nor automation was asked.
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}
