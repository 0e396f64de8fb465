/*
 * Converts collection records between JSON and CollectionInfo, and hashes them. Decoding is all or
 * nothing: a bad field rejects its record, and a bad record rejects the list.
 */
#include "Search/CollectionInfo.h"

#include "Platform/JsonRead.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

std::optional<CollectionInfo> CollectionInfo::decode(const json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = JsonRead::text(object, "id");
    const auto name = JsonRead::text(object, "name");
    const auto nameEn = JsonRead::text(object, "name_en");
    const auto keywords = JsonRead::textList(object, "keywords");
    const auto cover = JsonRead::text(object, "cover");
    const auto count = JsonRead::integer(object, "count");
    const auto owner = JsonRead::text(object, "owner");
    const auto source = JsonRead::text(object, "source");
    if (!id || !name || !nameEn || !keywords || !cover || !count || !owner || !source)
        return std::nullopt;
    // Filled by position, so the values must follow the declaration order of the struct's fields;
    // the nullopt holds the place of theme.
    CollectionInfo info{*id, *name, *nameEn, std::nullopt, *keywords, *cover, *count, *owner, *source};
    // A missing theme is accepted, but one that is there and does not read as text rejects the
    // record.
    if (const json *theme = JsonRead::field(object, "theme")) {
        info.theme = JsonRead::text(*theme);
        if (!info.theme)
            return std::nullopt;
    }
    return info;
}

std::optional<QList<CollectionInfo>> CollectionInfo::decodeList(const QByteArray &utf8Json)
{
    // Parse errors do not throw here; they yield a discarded value that the array test turns away.
    const json doc = json::parse(utf8Json.constBegin(), utf8Json.constEnd(), nullptr, false);
    if (!doc.is_array())
        return std::nullopt;
    QList<CollectionInfo> out;
    out.reserve(qsizetype(doc.size()));
    for (const json &element : doc) {
        auto info = decode(element);
        if (!info)
            return std::nullopt;
        out.append(std::move(*info));
    }
    return out;
}

json CollectionInfo::encode() const
{
    // Started as an array so that a collection without keywords is written as [] and not as null.
    json keywordList = json::array();
    for (const QString &k : keywords)
        keywordList.push_back(k.toStdString());
    json out = {{"id", id.toStdString()},     {"name", name.toStdString()},   {"name_en", name_en.toStdString()},
                {"keywords", keywordList},   {"cover", cover.toStdString()}, {"count", count},
                {"owner", owner.toStdString()}, {"source", source.toStdString()}};
    if (theme)
        out["theme"] = theme->toStdString();
    return out;
}

// Equal records must hash alike, so only fields that equality compares may be mixed in.
size_t qHash(const CollectionInfo &info, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, info.id);
    seed = combine(seed, info.name);
    seed = combine(seed, info.name_en);
    // Hashing the presence flag first keeps a missing theme distinct from an empty one.
    seed = combine(seed, info.theme.has_value());
    if (info.theme)
        seed = combine(seed, *info.theme);
    seed = combine(seed, info.keywords.size());
    for (const QString &k : info.keywords)
        seed = combine(seed, k);
    seed = combine(seed, info.cover);
    seed = combine(seed, info.count);
    seed = combine(seed, info.owner);
    seed = combine(seed, info.source);
    return seed;
}
