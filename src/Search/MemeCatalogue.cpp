/*
 * Packs records into two byte arrays, one of JSON texts and one of ids, and decodes a record only
 * when it is asked for. A Builder appends to both and notes where each entry ends; finish() then
 * sorts positions by id and hands over a read-only catalogue. Reads by position cut a slice at
 * those ends, and find() binary-searches the sorted positions first.
 */
#include "Search/MemeCatalogue.h"

#include <algorithm>

MemeCatalogue::Builder::Builder()
    : built(new MemeCatalogue)
{
}

void MemeCatalogue::Builder::reserve(qsizetype records)
{
    built->jsonEnds.reserve(size_t(records));
    built->idEnds.reserve(size_t(records));
}

void MemeCatalogue::Builder::add(const Meme &meme)
{
    const QByteArray json = meme.encodeBytes();
    add(meme.id, std::string_view(json.constData(), size_t(json.size())));
}

// The JSON is stored as given, unparsed, so id must be the one inside it. Both end lists grow by
// one per call, which lets one position address both.
void MemeCatalogue::Builder::add(const QString &id, std::string_view json)
{
    built->jsonBytes.append(json.data(), qsizetype(json.size()));
    built->jsonEnds.push_back(built->jsonBytes.size());
    built->idBytes += id.toUtf8();
    built->idEnds.push_back(built->idBytes.size());
}

std::shared_ptr<const MemeCatalogue> MemeCatalogue::Builder::finish()
{
    // A fresh catalogue takes the old one's place, so the builder can be filled again without
    // touching the finished one.
    std::unique_ptr<MemeCatalogue> catalogue = std::exchange(built, std::unique_ptr<MemeCatalogue>(new MemeCatalogue));
    catalogue->jsonBytes.squeeze();
    catalogue->idBytes.squeeze();
    QList<std::uint32_t> &order = catalogue->sortedIDs;
    order.resize(catalogue->size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = std::uint32_t(i);
    // Stable, so the first record of a repeated id comes first and stays.
    const MemeCatalogue &c = *catalogue;
    std::stable_sort(order.begin(), order.end(),
                     [&c](std::uint32_t a, std::uint32_t b) { return c.idUtf8(a) < c.idUtf8(b); });
    // For ids b, a, b the sorted positions are 1, 0, 2 and this leaves 1, 0. The dropped record
    // stays stored and reachable by position; only find() passes it over.
    order.erase(std::unique(order.begin(), order.end(),
                            [&c](std::uint32_t a, std::uint32_t b) { return c.idUtf8(a) == c.idUtf8(b); }),
                order.end());
    order.squeeze();
    return std::shared_ptr<const MemeCatalogue>(catalogue.release());
}

std::shared_ptr<const MemeCatalogue> MemeCatalogue::of(const QList<Meme> &memes)
{
    Builder builder;
    builder.reserve(memes.size());
    for (const Meme &meme : memes)
        builder.add(meme);
    return builder.finish();
}

std::string_view MemeCatalogue::slice(const QByteArray &bytes, const std::vector<qsizetype> &ends, qsizetype i)
{
    // With ends 5 and 12, entry 0 is bytes 0 to 4 and entry 1 starts at 5 with length 7. The
    // position must be in range.
    const qsizetype start = i == 0 ? 0 : ends[size_t(i - 1)];
    return std::string_view(bytes.constData() + start, size_t(ends[size_t(i)] - start));
}

std::string_view MemeCatalogue::json(qsizetype position) const
{
    return slice(jsonBytes, jsonEnds, position);
}

std::string_view MemeCatalogue::idUtf8(qsizetype position) const
{
    return slice(idBytes, idEnds, position);
}

Meme MemeCatalogue::at(qsizetype position) const
{
    // Our own encoding of a record that decoded once: it decodes again.
    const std::string_view bytes = json(position);
    return Meme::decode(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()))).value_or(Meme{});
}

QList<Meme> MemeCatalogue::memes() const
{
    QList<Meme> out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

std::optional<Meme> MemeCatalogue::find(const QString &id) const
{
    const QByteArray wanted = id.toUtf8();
    const std::string_view key(wanted.constData(), size_t(wanted.size()));
    const auto it = std::lower_bound(sortedIDs.cbegin(), sortedIDs.cend(), key,
                                     [this](std::uint32_t position, std::string_view k) { return idUtf8(position) < k; });
    // lower_bound stops at the first id not below the key, so an id that is not stored lands on a
    // neighbour or the end.
    if (it == sortedIDs.cend() || idUtf8(*it) != key)
        return std::nullopt;
    return at(*it);
}
