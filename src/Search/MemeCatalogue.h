#pragma once
#include "Search/Meme.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The catalogue as the program holds it: every record's compact JSON in one
// buffer, the ids in another, and the ids' order for lookups. A record is
// decoded only when it is shown, so a large catalogue costs a few hundred
// bytes a record instead of a dozen strings each. Immutable once built: it is
// built and freed on workers and handed over by pointer.
class MemeCatalogue
{
public:
    class Builder
    {
    public:
        Builder();
        void reserve(qsizetype records);
        void add(const Meme &meme);
        // A record by its id and the JSON it decoded from, kept as it is.
        void add(const QString &id, std::string_view json);
        // Orders the ids; the builder starts empty again.
        std::shared_ptr<const MemeCatalogue> finish();

    private:
        std::unique_ptr<MemeCatalogue> built;
    };

    static std::shared_ptr<const MemeCatalogue> of(const QList<Meme> &memes);

    // Records in the order added, repeated ids included.
    qsizetype size() const { return qsizetype(jsonEnds.size()); }
    Meme at(qsizetype position) const;
    std::string_view json(qsizetype position) const;
    std::string_view idUtf8(qsizetype position) const;
    QString id(qsizetype position) const { return QString::fromUtf8(idUtf8(position).data(), qsizetype(idUtf8(position).size())); }
    QList<Meme> memes() const;

    // The first record with that id.
    std::optional<Meme> find(const QString &id) const;
    // The position of each id's first record, ordered by id (Unicode scalar
    // values, which UTF-8 bytes compare alike).
    const QList<std::uint32_t> &byID() const { return sortedIDs; }

private:
    MemeCatalogue() = default;
    static std::string_view slice(const QByteArray &bytes, const std::vector<qsizetype> &ends, qsizetype i);

    QByteArray jsonBytes;
    std::vector<qsizetype> jsonEnds;
    QByteArray idBytes;
    std::vector<qsizetype> idEnds;
    QList<std::uint32_t> sortedIDs;
};
