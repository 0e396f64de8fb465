#pragma once
#include "Platform/SerialQueue.h"
#include "Platform/WorkItem.h"
#include "Search/SearchText.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the user did with memes: favorites, recents, pick counts per query and
// use counts. Lives in memory, mirrored to "userdata.json" by debounced
// background writes. Every member is used on the GUI thread.
class UserData : public QObject
{
    Q_OBJECT
public:
    using Counts = QHash<QString, qint64>;
    using Picks = QHash<QString, Counts>;

    // With no file the record lives at "userdata.json" in Paths::appSupport().
    explicit UserData(std::optional<QString> file = std::nullopt, QObject *parent = nullptr);
    // A save still waiting out its delay is written before this returns:
    // quitting keeps the last picks.
    ~UserData() override;

    const QStringList &favorites() const { return m_s.favorites; }
    const QStringList &recents() const { return m_s.recents; }
    const Picks &picks() const { return m_s.picks; }
    const QString &file() const { return m_url; }

    // Returns whether the id is a favorite afterwards.
    bool toggleFavorite(const QString &id);
    void recordPick(const QString &id, const QString &query);
    // Most used first; equal counts: more recent first, then by id.
    QStringList mostUsedIDs(qint64 minUses, qsizetype limit) const;
    // Keeps the favorites.
    void clearHistory();

    // The query's tokens joined with single blanks: the key of pick counts.
    static QString key(const SearchText &query);

    static constexpr int saveDelayMs = 500;
    static constexpr qsizetype maxRecents = 30;

private:
    struct Stored
    {
        QStringList favorites;
        QStringList recents;
        Picks picks;
        Counts uses;
    };

    void load();
    void save();
    void write(const Stored &record);

    Stored m_s; // the only state that reaches the file
    QString m_url;
    std::optional<WorkItem> m_saveWork;
    // A file that exists but could not be used is renamed before the first
    // write would replace it.
    bool m_keepAside = false;
    // One writer, in submission order: an older record never lands last.
    SerialQueue m_writer{QStringLiteral("userdata")};
};
