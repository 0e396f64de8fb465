#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// One thing taken from a paste, a drop or the emoji field, on its way into
// the user's library.
struct ImportedItem {
    enum class Kind { genmoji, image };

    Kind kind = Kind::image;
    // genmoji: the glyph's content identifier, matched against stored glyphIDs.
    QString id;
    // genmoji: the glyph's image content, kept as "original.heic"; image: the
    // file's bytes, pasted image data or a rendered emoji's PNG.
    QByteArray data;
    // genmoji: the glyph's own description (possibly empty).
    QString description;
    // image: the file name without its extension, or the emoji's name; absent
    // for image data taken from a pasteboard.
    std::optional<QString> name;

    static ImportedItem genmoji(QString id, QByteArray data, QString description)
    {
        return {Kind::genmoji, std::move(id), std::move(data), std::move(description), std::nullopt};
    }
    static ImportedItem image(QByteArray data, std::optional<QString> name)
    {
        return {Kind::image, QString(), std::move(data), QString(), std::move(name)};
    }
};
