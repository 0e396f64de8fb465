#pragma once
#include "Data/CollectionRecord.h"
#include "Search/CollectionInfo.h"
#include "Search/Meme.h"

#include <QImage>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <utility>

// The folder of imported collections: one folder per collection under root,
// holding "collection.json" and the resized images in "full" and "thumb".
// The folder is the only state; every call reads it anew. Records and images
// are read and written only through real folders below root, never a link.
class CollectionStore
{
public:
    // One row of list().
    struct Listed {
        QString id;
        QString name;
        int count = 0;
        int untagged = 0;
        friend bool operator==(const Listed &, const Listed &) = default;
    };

    // Creates the folder; a failure leaves a store that lists nothing.
    explicit CollectionStore(QString root);
    CollectionStore(const CollectionStore &) = delete;
    CollectionStore &operator=(const CollectionStore &) = delete;

    const QString &root() const { return m_root; }

    // Oldest first.
    QList<Listed> list() const;
    // Every collection with at least one item, and its stickers.
    std::pair<QList<CollectionInfo>, QList<Meme>> load() const;
    std::optional<QImage> previewIcon(const QString &id, int side) const;
    // True when the record now holds the new name; a blank name or an
    // unreadable record changes nothing. A failed save is logged.
    bool rename(const QString &id, const QString &name);
    void deleteCollection(const QString &id);

    std::optional<CollectionRecord> read(const QString &id) const;
    // Writes the record whole into its existing folder; false (and logged)
    // when it could not.
    bool save(const CollectionRecord &record) const;
    // Writes one image into a collection's "full" or "thumb" folder; false
    // when that folder is missing or reached through a link.
    bool writeImage(const QString &subfolder, const QString &name, const QByteArray &bytes) const;
    std::optional<QByteArray> readFile(const QString &relative, qint64 maxBytes) const;

    // Held by every save that must not race a rename (a tagging run's
    // checkpoints) and by the run's own shared values.
    std::mutex &lock() { return m_lock; }

private:
    QList<CollectionRecord> allStored() const;
    Meme meme(const CollectionRecord &record, const CollectionItem &item, int order) const;
    static QImage squareIcon(const QImage &image, int side);

    QString m_root;
    std::mutex m_lock;
};
