/*
 * Keeps the user's record in memory and mirrors it to one JSON file. The constructor reads the
 * file once; after that each change edits m_s on the GUI thread and calls save(), which snapshots
 * the record and, after a quiet delay, hands it to the writer. There write() turns the snapshot
 * into JSON and replaces the file. A file that could not be used sets m_keepAside, and write()
 * must move it away before storing anything.
 */
#include "Data/UserData.h"

#include "Platform/AtomicFile.h"
#include "Platform/Dispatch.h"
#include "Platform/JsonRead.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using json = nlohmann::json;

namespace {

// The record grows with every query picked from, but never near this.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

// One value that is not an integer refuses the whole map, so a caller never gets a partly read
// one; an empty object gives an empty map.
std::optional<UserData::Counts> counts(const json &value)
{
    if (!value.is_object())
        return std::nullopt;
    UserData::Counts out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto n = JsonRead::integer(it.value());
        if (!n)
            return std::nullopt;
        out.insert(qstr(it.key()), *n);
    }
    return out;
}

json encode(const QStringList &list)
{
    json out = json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

json encode(const UserData::Counts &map)
{
    json out = json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out[it.key().toStdString()] = it.value();
    return out;
}

}

UserData::UserData(std::optional<QString> file, QObject *parent)
    : QObject(parent)
{
    const QString folder = Paths::appSupport();
    m_url = file ? *file : folder + QStringLiteral("/userdata.json");
    load();
}

UserData::~UserData()
{
    // The writer runs what it holds before its worker stops.
    if (m_saveWork)
        m_writer.async(*m_saveWork);
}

// A missing file is a normal first start and is not marked. A file that is there but cannot be
// used also leaves the record empty, but is marked to be kept.
void UserData::load()
{
    if (!QFileInfo(m_url).isFile())
        return;
    bool ok = false;
    if (const auto bytes = LocalFile::read(m_url, kMaxFileBytes)) {
        const json doc = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
        if (doc.is_object() && doc.contains("favorites") && doc.contains("recents") && doc.contains("picks")) {
            Stored read;
            const auto favorites = JsonRead::textList(doc.at("favorites"));
            const auto recents = JsonRead::textList(doc.at("recents"));
            bool picksOK = doc.at("picks").is_object();
            if (picksOK) {
                for (auto it = doc.at("picks").begin(); it != doc.at("picks").end(); ++it) {
                    const auto inner = counts(it.value());
                    if (!inner) {
                        picksOK = false;
                        break;
                    }
                    read.picks.insert(qstr(it.key()), *inner);
                }
            }
            // Without uses, or with null, the counts are derived below; uses of the wrong shape
            // refuse the whole file.
            std::optional<Counts> uses;
            bool usesOK = true;
            if (const auto it = doc.find("uses"); it != doc.end() && !it->is_null()) {
                uses = counts(*it);
                usesOK = uses.has_value();
            }
            if (favorites && recents && picksOK && usesOK) {
                read.favorites = *favorites;
                read.recents = *recents;
                // For example, picks of a twice under one query and once under another, with
                // recents a and b, give a 3 uses and b 1.
                if (uses) {
                    read.uses = *uses;
                } else {
                    // Files from before use counts: sum the picks, then count
                    // each recent without picks once.
                    for (const Counts &perQuery : std::as_const(read.picks))
                        for (auto c = perQuery.cbegin(); c != perQuery.cend(); ++c)
                            read.uses[c.key()] += c.value();
                    for (const QString &id : std::as_const(read.recents))
                        if (!read.uses.contains(id))
                            read.uses.insert(id, 1);
                }
                m_s = std::move(read);
                ok = true;
            }
        }
    }
    if (!ok) {
        // Set before any write is queued; from then on only the writer touches it, so it needs no
        // lock.
        m_keepAside = true;
        SystemLog::line(QStringLiteral("user data could not be read: ") + m_url);
    }
}

QString UserData::key(const SearchText &query)
{
    return query.tokens().join(QLatin1Char(' '));
}

bool UserData::toggleFavorite(const QString &id)
{
    const qsizetype at = m_s.favorites.indexOf(id);
    if (at >= 0)
        m_s.favorites.removeAt(at);
    else
        m_s.favorites.prepend(id);
    save();
    // A file may hold an id twice; removing one leaves it a favorite.
    return m_s.favorites.contains(id);
}

// A picked id ends up in recents once, at the front: picking it again moves it there, and a new id
// on a full list of 30 pushes the oldest out.
void UserData::recordPick(const QString &id, const QString &query)
{
    m_s.recents.removeAll(id);
    m_s.recents.prepend(id);
    if (m_s.recents.size() > maxRecents)
        m_s.recents.resize(maxRecents);
    const QString k = key(query);
    if (!k.isEmpty())
        m_s.picks[k][id] += 1;
    m_s.uses[id] += 1;
    save();
}

// With uses a 3, b 5, c 3 and recents c, a, the order is b, c, a. An id not in recents gets the
// largest position and so follows recent ones of equal count. The comparison by id settles the
// rest, since the hash has no fixed order.
QStringList UserData::mostUsedIDs(qint64 minUses, qsizetype limit) const
{
    QHash<QString, qsizetype> position;
    // Backwards, so the first occurrence wins.
    for (qsizetype i = m_s.recents.size() - 1; i >= 0; --i)
        position[m_s.recents[i]] = i;

    struct Row
    {
        QString id;
        qint64 count;
        qsizetype position;
    };
    std::vector<Row> rows;
    for (auto it = m_s.uses.cbegin(); it != m_s.uses.cend(); ++it)
        if (it.value() >= minUses)
            rows.push_back({it.key(), it.value(), position.value(it.key(), std::numeric_limits<qsizetype>::max())});
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.count != b.count)
            return a.count > b.count;
        if (a.position != b.position)
            return a.position < b.position;
        return a.id < b.id;
    });
    QStringList out;
    for (const Row &row : rows) {
        if (out.size() >= limit)
            break;
        out.append(row.id);
    }
    return out;
}

void UserData::clearHistory()
{
    m_s.recents.clear();
    m_s.picks.clear();
    m_s.uses.clear();
    save();
}

// Each change restarts the delay: with changes at 0 and 300 ms, the first item is skipped at 500
// and the second goes to the writer at 800. An item the writer already has is no longer in
// m_saveWork, so it is not cancelled.
void UserData::save()
{
    if (m_saveWork)
        m_saveWork->cancel();
    // The item carries its own copy of the record, so the writer never reads m_s while the GUI
    // thread changes it.
    WorkItem item([this, record = m_s] { write(record); });
    m_saveWork = item;
    // The delay runs on the GUI thread so that items reach the writer in the
    // order they were made; a cancelled item is skipped there.
    Dispatch::after(saveDelayMs, this, [this, item] {
        if (!item.isCancelled()) {
            m_writer.async(item);
            m_saveWork.reset(); // the writer has it
        }
    });
}

// Runs on the writer only.
void UserData::write(const Stored &record)
{
    // The mark is cleared first and set again when the move fails, so the next save tries the move
    // again before writing.
    if (m_keepAside) {
        m_keepAside = false;
        if (QFileInfo::exists(m_url)) {
            if (const auto aside = AtomicFile::keepAside(m_url)) {
                SystemLog::line(QStringLiteral("unreadable user data kept as ") + *aside);
            } else {
                // Never replace what could not be kept.
                SystemLog::line(QStringLiteral("unreadable user data could not be kept aside; not saving"));
                m_keepAside = true;
                return;
            }
        }
    }
    json doc = json::object();
    doc["favorites"] = encode(record.favorites);
    doc["recents"] = encode(record.recents);
    json picks = json::object();
    for (auto it = record.picks.cbegin(); it != record.picks.cend(); ++it)
        picks[it.key().toStdString()] = encode(it.value());
    doc["picks"] = std::move(picks);
    doc["uses"] = encode(record.uses);
    // Text that is not valid UTF-8 is replaced; the default handler would throw here, on the
    // writer.
    const std::string bytes = doc.dump(-1, ' ', false, json::error_handler_t::replace);

    // The record stays in memory either way; the next change tries again.
    if (!AtomicFile::write(m_url, QByteArray::fromStdString(bytes)))
        SystemLog::line(QStringLiteral("user data could not be saved: ") + m_url);
}
