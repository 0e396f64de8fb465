#pragma once
#include "Search/Meme.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>

class PickerStore;

// The pictures of the grid's tiles, keyed by the id of what a tile shows: the
// blur placeholder at once, then the thumbnail once the store has it. A
// thumbnail that arrives after its tile went on to show another record finds
// no entry and is dropped. GUI thread only.
class CellImages : public QObject
{
public:
    // When a thumbnail fails: a cell shows an empty tile, a card keeps its
    // placeholder.
    enum class OnFailure { clear, keep };

    CellImages(PickerStore &store, std::function<void()> changed, QObject *parent = nullptr);

    // The picture for the key, starting its load on the first ask. A null
    // image while nothing is there to show.
    const QImage &image(const QString &key, const Meme &meme, OnFailure onFailure);
    // The same picture ready to paint: fitted, aspect kept, centred in a
    // transparent box of that size and clipped to its rounded corners. Made
    // once per picture and size, so a repaint is a copy, not a rescale.
    const QPixmap &picture(const QString &key, const Meme &meme, OnFailure onFailure, QSize box, qreal pixelRatio,
                           double cornerRadius);
    // Forgets every key not in the set; their loads still running are dropped.
    void keepOnly(const QSet<QString> &keys);
    bool has(const QString &key) const { return m_entries.contains(key); }

private:
    struct Entry
    {
        QImage image;
        QString memeID; // what was asked for under this key
        QPixmap picture;
        QSize pictureBox;
    };

    PickerStore &m_store;
    std::function<void()> m_changed;
    QHash<QString, Entry> m_entries;
    bool m_asking = false;
};
