#pragma once
#include "Search/CollectionInfo.h"
#include "Search/Meme.h"
#include "Search/SearchText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

// An in-memory index over one set of collections and their stickers, for the
// Collections tab: which collections match a query, which stickers of one
// collection match it, which sticker has an id. Built whole (the server's
// collections first, then the user's), never changed afterwards, so it is
// read from any thread without locks.
class CollectionIndex
{
public:
    CollectionIndex(QList<CollectionInfo> collections, const QList<Meme> &stickers);
    // From the bytes of "collections.json" and "stickers.json"; none when
    // either does not decode or there is no collection.
    static std::optional<CollectionIndex> fromJSON(const QByteArray &collectionsJSON, const QByteArray &stickersJSON);
    // The server's "stickers.json": an array of records, none naming a local
    // file; none when any record does not decode.
    static std::optional<QList<Meme>> decodeStickers(const QByteArray &stickersJSON);

    const QList<CollectionInfo> &collections() const { return m_collections; }

    // Name matches first, then collections whose stickers match; a query
    // without tokens lists every collection by name.
    QList<CollectionInfo> search(const SearchText &query) const;
    // The collection's matching stickers, best first; a query without tokens
    // gives all of them by `order`.
    QList<Meme> search(const CollectionInfo &in, const SearchText &query) const;
    QList<Meme> stickers(const CollectionInfo &in) const;
    std::optional<Meme> sticker(const QString &id) const;

private:
    struct Field
    {
        QStringList tokens;
        double weight;
    };
    struct Tagged
    {
        Meme meme;
        std::array<Field, 5> fields;
    };
    struct Entry
    {
        CollectionInfo info;
        QStringList nameTokens;
        std::vector<QString> tagTokens; // sorted, unique
        QList<uint> nameCodePoints;     // Text::plainKey, for the tie-break
    };

    std::vector<std::pair<const Tagged *, double>> filter(const CollectionInfo &in, const QStringList &tokens) const;

    QList<CollectionInfo> m_collections;
    std::vector<Entry> m_entries;
    QHash<QString, std::vector<Tagged>> m_stickers;
    QHash<QString, Meme> m_byID;
};
