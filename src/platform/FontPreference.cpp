#include "platform/FontPreference.h"

#include "platform/StartupCache.h"
#include "platform/XdgDirs.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

struct PatternDeleter
{
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct StrListDeleter
{
    void operator()(FcStrList *list) const { FcStrListDone(list); }
};
using StrList = std::unique_ptr<FcStrList, StrListDeleter>;

// The list's paths, as the file system's bytes.
QList<QByteArray> paths(FcStrList *list)
{
    QList<QByteArray> result;
    const StrList owner(list);
    while (FcChar8 *path = owner ? FcStrListNext(owner.get()) : nullptr)
        result << QByteArray(reinterpret_cast<const char *>(path));
    return result;
}

QString matchSansFamily(const QByteArray &lang)
{
    Pattern pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"))
        || !FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8 *>(lang.constData())))
        return {};
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return {};
    // The best match is some font even where none has the language's
    // characters; such a font is no preference for it.
    FcLangSet *languages = nullptr;
    if (FcPatternGetLangSet(match.get(), FC_LANG, 0, &languages) != FcResultMatch
        || FcLangSetHasLang(languages, reinterpret_cast<const FcChar8 *>(lang.constData())) != FcLangEqual)
        return {};
    FcChar8 *family = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(family));
}

} // namespace

QByteArray fontCacheKey()
{
    QByteArray key = "fontconfig " + QByteArray::number(FcGetVersion()) + '\n';
    for (const char *name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
        key += QByteArray(name) + '=' + QByteArray(std::getenv(name)) + '\n';
    if (!FcInit())
        return key + "no configuration\n" + executableStamp();
    // The files the configuration was read from, with their folders: a file
    // added to conf.d changes the folder, not any file read.
    QList<QByteArray> watched;
    for (const QByteArray &file : paths(FcConfigGetConfigFiles(nullptr)))
        watched << file << file.left(file.lastIndexOf('/'));
    // The user's own configuration is read only where it exists, so it is
    // in no list until it is made.
    const QByteArray config = QFile::encodeName(xdgConfigHome()) + "/fontconfig/";
    const QByteArray home = QFile::encodeName(QDir::homePath());
    watched << config + "fonts.conf" << config + "conf.d" << home + "/.fonts.conf" << home + "/.fonts.conf.d";
    // The font folders and their subfolders: a font installed or removed
    // changes its folder.
    watched << paths(FcConfigGetFontDirs(nullptr));
    std::sort(watched.begin(), watched.end());
    watched.erase(std::unique(watched.begin(), watched.end()), watched.end());
    for (const QByteArray &path : watched)
        key += fileStamp(path);
    return key + executableStamp();
}

QString preferredSansFamily(const QString &language)
{
    const QByteArray lang = language.toLatin1();
    if (lang.isEmpty())
        return {};
    // One match costs more than the whole key; the answer only changes with
    // the configuration or the fonts.
    const QByteArray name = "font-family/" + lang;
    const QByteArray key = fontCacheKey();
    if (const std::optional<QByteArray> cached = cachedValue(name, key))
        return QString::fromUtf8(*cached);
    const QString family = FcInit() ? matchSansFamily(lang) : QString();
    storeCachedValue(name, key, family.toUtf8());
    return family;
}

} // namespace platform
