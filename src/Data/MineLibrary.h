#pragma once
#include "Data/ImportedItem.h"
#include "Data/Labeler.h"
#include "Platform/Pasteboard.h"
#include "Search/Meme.h"
#include "Search/SearchText.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

// The user's own images and emoji ("Mine"): one folder per item, named after
// its id, holding "meta.json", "full.png" (at most 512 px), "thumb.png" (at
// most 256 px) and, for a Genmoji, "original.heic" (the glyph's bytes as
// received). Nothing is cached: every operation reads the folder anew, so
// two instances on one folder always agree.
class MineLibrary {
public:
    // The record of one item, stored as its "meta.json".
    struct Item {
        QString id;   // "g_" + 12 lower-case hex digits; also the folder's name
        QString kind; // "genmoji" or "image"
        QString title;
        QString description;
        QStringList tags; // image labels (at most 5); empty for a Genmoji
        std::optional<QString> glyphID;
        QDateTime created; // UTC, whole seconds
        qint64 width = 0;  // of "full.png"
        qint64 height = 0;

        // Strict: every key but "glyphID" required with its type; "created"
        // an internet date-time with whole seconds.
        static std::optional<Item> decode(const QByteArray &json);
        QByteArray encode() const;

        friend bool operator==(const Item &, const Item &) = default;
    };

    struct AddResult {
        enum class Kind { added, duplicate, failed };
        Kind kind = Kind::failed;
        std::optional<Item> item; // present for added and duplicate

        static AddResult added(Item item) { return {Kind::added, std::move(item)}; }
        static AddResult duplicate(Item item) { return {Kind::duplicate, std::move(item)}; }
        static AddResult failed() { return {Kind::failed, std::nullopt}; }

        friend bool operator==(const AddResult &, const AddResult &) = default;
    };

    // A decoded picture and the number of frames its source holds.
    struct Raster {
        QImage image;
        int frames = 0;
    };

    // No root: "Mine" in the application's folder. Creates the folder; a
    // failure leaves a library that lists nothing. Without a labeler, images
    // get no labels.
    explicit MineLibrary(std::optional<QString> root = std::nullopt,
                         std::shared_ptr<const Labeler> labeler = nullptr);
    MineLibrary(const MineLibrary &) = delete;
    MineLibrary &operator=(const MineLibrary &) = delete;

    QString root() const { return m_root; }

    // None for title or description: chosen from the item itself. Decodes
    // the image: call it off the GUI thread. Every operation is safe on any
    // thread.
    AddResult add(const ImportedItem &item, const std::optional<QString> &title = std::nullopt,
                  const std::optional<QString> &description = std::nullopt);
    // Newest first.
    QList<Item> list();
    void update(const QString &id, const std::optional<QString> &title, const std::optional<QString> &description);
    void delete_(const QString &id);
    void deleteAll();

    // "file:" URLs inside the item's folder; empty for an id that is not one
    // of the library's. Touch no file.
    QUrl thumbURL(const QString &id) const;
    QUrl fullURL(const QString &id) const;

    // Every item as a record of the collection "mine", newest first.
    QList<Meme> memes();

    // What pasting (fileURL false) and dragging (true) put on the clipboard
    // for one of the library's records: the PNG of "full.png", then its file
    // URL when asked. None for any other id or an unreadable image.
    std::optional<PasteboardItem> pasteboardItem(const Meme &meme, bool fileURL) const;

    // "g_" followed by exactly 12 lower-case hexadecimal digits.
    static bool isItemID(const QString &id);
    // The id the given imported bytes get.
    static QString itemID(const QByteArray &bytes);

    // Image preparation (MineLibraryImages.cpp). raster: the largest frame (the
    // first of equal ones), turned upright by its orientation tag and scaled
    // down to at most maxSide on its longer side (never up); none when the
    // bytes do not decode.
    static std::optional<Raster> raster(const QByteArray &bytes, int maxSide);
    static std::optional<QByteArray> png(const QImage &image);
    // At most 5 labels with a confidence of at least 0.2, best first, "_"
    // turned into spaces.
    static QStringList labels(const QImage &image, const Labeler &labeler);

    // The records matching every token of the query by word prefix, best
    // first (title 3, description 2, keywords 1 per token), at most limit; a
    // query without tokens gives the first limit records.
    static QList<Meme> search(const SearchText &query, const QList<Meme> &records, int limit);

private:
    QList<Item> listLocked() const;
    bool writeMeta(const Item &item) const;
    // Writes one file of the item's folder whole; false when the folder is
    // missing or a link, or the write fails.
    bool writeFile(const QString &id, const QString &name, const QByteArray &bytes) const;
    QString folder(const QString &id) const;

    QString m_root;
    std::shared_ptr<const Labeler> m_labeler;
    std::mutex m_lock;
};
