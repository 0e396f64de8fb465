/*
 * Caches, per tile key, the source image and the pixmap last scaled from it. image() returns the
 * source and asks the store for a thumbnail when the key is new or now stands for another meme;
 * picture() builds on image() and scales only when needed. A thumbnail that lands later replaces
 * the source and runs the changed callback. keepOnly() keeps the cache from growing.
 */
#include "UI/Picker/CellImages.h"

#include "Search/BlurPlaceholder.h"
#include "UI/Model/PickerServices.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

CellImages::CellImages(PickerStore &store, std::function<void()> changed, QObject *parent)
    : QObject(parent), m_store(store), m_changed(std::move(changed))
{
}

// The returned reference points into the hash, so use it before the next call that may add or
// remove entries.
const QImage &CellImages::image(const QString &key, const Meme &meme, OnFailure onFailure)
{
    if (auto it = m_entries.find(key); it != m_entries.end() && it->memeID == meme.id)
        return it->image;

    m_entries.insert(key, Entry{BlurPlaceholder::image(meme), meme.id, QPixmap(), QSize()});
    QPointer<CellImages> self(this);
    // Set only during the ask, to tell an immediate answer, which the caller gets as the return
    // value, from a later one that needs the callback.
    m_asking = true;
    m_store.thumbnail(meme, [self, key, id = meme.id, onFailure](std::optional<QImage> thumb) {
        if (!self)
            return;
        const auto it = self->m_entries.find(key);
        if (it == self->m_entries.end() || it->memeID != id)
            return;
        if (thumb && !thumb->isNull())
            it->image = *thumb;
        else if (onFailure == OnFailure::clear)
            it->image = QImage();
        else
            return;
        // The cached pixmap was scaled from the previous image; clearing it makes picture() render
        // again.
        it->picture = QPixmap();
        // An answer from memory comes inside the ask, while the tile paints.
        if (!self->m_asking && self->m_changed)
            self->m_changed();
    });
    m_asking = false;
    return m_entries.find(key)->image;
}

const QPixmap &CellImages::picture(const QString &key, const Meme &meme, OnFailure onFailure, QSize box,
                                  qreal pixelRatio, double cornerRadius)
{
    const QImage &source = image(key, meme, onFailure);
    Entry &entry = *m_entries.find(key);
    // Device pixels: a 150 x 150 box at ratio 2 gives 300 x 300.
    const QSize pixels = (QSizeF(box) * pixelRatio).toSize();
    if (source.isNull() || pixels.isEmpty()) {
        entry.picture = QPixmap();
        return entry.picture;
    }
    if (entry.picture.isNull() || entry.pictureBox != pixels) {
        QPixmap out(pixels);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (cornerRadius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(), QSizeF(pixels)), cornerRadius * pixelRatio, cornerRadius * pixelRatio);
            p.setClipPath(clip);
        }
        const QSize fitted = source.size().scaled(pixels, Qt::KeepAspectRatio);
        QRect target(QPoint(), fitted);
        target.moveCenter(QRect(QPoint(), pixels).center());
        p.drawImage(target, source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.end();
        // Set after painting, so the code above works in raw pixels while the finished pixmap
        // draws at the box's size.
        out.setDevicePixelRatio(pixelRatio);
        entry.picture = out;
        entry.pictureBox = pixels;
    }
    return entry.picture;
}

void CellImages::keepOnly(const QSet<QString> &keys)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = keys.contains(it.key()) ? std::next(it) : m_entries.erase(it);
}
