/*
 * Cuts a file name out of a record's path and passes it through one check, so a caller gets a
 * usable name or nothing.
 */
#include "Store/CacheKey.h"

#include "Search/Meme.h"

namespace {

QString lastComponent(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is kept.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QString> checked(QString name)
{
    if (!CacheKey::isSafe(name))
        return std::nullopt;
    return name;
}

}

bool CacheKey::isSafe(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> CacheKey::full(const Meme &meme)
{
    QString name = lastComponent(meme.full);
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at either end stays: .jpg and cat. are kept whole, while a.b.png becomes a.b.
    if (dot > 0 && dot < name.size() - 1)
        name.truncate(dot);
    return checked(name);
}

std::optional<QString> CacheKey::thumb(const Meme &meme)
{
    return checked(lastComponent(meme.thumb));
}
