/*
 * Turns incoming items into drafts the user can edit, and stores drafts in the library. Items get
 * previews first and become drafts on the GUI thread; for an offer, the reading and the previews
 * run on a worker. Saving takes the drafts out of the list and stores them one after another on a
 * worker. Workers hold copies and post their results to the main thread, where a guarded pointer
 * tells whether the model still exists. One counter covers reads and stores, and is lowered in the
 * last main-thread step of the job.
 */
#include "UI/Mine/MineImportModel.h"

#include "Platform/Dispatch.h"

#include <QPointer>

#include <algorithm>

namespace {

// "my_cat-photo" reads "my cat photo".
QString nameText(const std::optional<QString> &name)
{
    QString text = name.value_or(QString());
    text.replace(u'_', u' ');
    text.replace(u'-', u' ');
    return text;
}

QSet<QString> savedGlyphs(const QList<MineLibrary::Item> &saved)
{
    QSet<QString> glyphs;
    // Items without a glyph id cannot match a Genmoji and are passed over.
    for (const MineLibrary::Item &s : saved)
        if (s.glyphID)
            glyphs.insert(*s.glyphID);
    return glyphs;
}

// The small picture a draft shows, made once: scaled, kept as PNG and read
// back, so it is exactly what an encoder and a decoder accept.
std::optional<QImage> preview(const QByteArray &bytes)
{
    const auto raster = MineLibrary::raster(bytes, MineImportModel::previewSide);
    if (!raster)
        return std::nullopt;
    const auto png = MineLibrary::png(raster->image);
    if (!png)
        return std::nullopt;
    QImage image = QImage::fromData(*png, "PNG");
    if (image.isNull())
        return std::nullopt;
    return image;
}

}

// An item on its way to becoming a draft: no preview when it cannot be shown
// or is a Genmoji already saved.
struct MineImportModel::Arrival {
    ImportedItem item;
    std::optional<QImage> preview;
};

QList<MineImportModel::Arrival> MineImportModel::arrivals(const QList<ImportedItem> &items,
                                                         const QSet<QString> &glyphs,
                                                         const std::function<void(int, int)> &progress)
{
    QList<Arrival> out;
    for (const ImportedItem &item : items) {
        // The list holds the finished items, so + 1 is the position of the one about to start: "1
        // of 3" is told before the first is decoded.
        if (progress)
            progress(int(out.size()) + 1, int(items.size()));
        // Just Genmoji are compared, and with a set taken before the work began; other repeats are
        // left for the library to report as duplicates when stored.
        const bool saved = item.kind == ImportedItem::Kind::genmoji && glyphs.contains(item.id);
        out.append({item, saved ? std::nullopt : preview(item.data)});
    }
    return out;
}

namespace {

QString leftOutNote(int leftOut, const GenmojiImporter::Limits &limits)
{
    if (leftOut == 0)
        return {};
    // Shifting by 20 turns bytes into whole units of 1048576: 52428800 reads as 50.
    return QStringLiteral("%1 left out: at most %2 items and %3 MB come in at once.")
        .arg(QString::number(leftOut), QString::number(limits.count), QString::number(limits.bytes >> 20));
}

QString savedNote(MineLibrary::AddResult::Kind kind)
{
    switch (kind) {
    case MineLibrary::AddResult::Kind::added: return QStringLiteral("Saved.");
    case MineLibrary::AddResult::Kind::duplicate: return QStringLiteral("Already in Mine.");
    case MineLibrary::AddResult::Kind::failed: break;
    }
    return QStringLiteral("Could not save that image.");
}

// The step is kept as a bare pointer in calls that run later on another thread, so pass a string
// literal, which lives as long as the program.
QString progressNote(const char *step, int position, int count)
{
    return QStringLiteral("%1 %2 of %3\u2026")
        .arg(QLatin1String(step), QString::number(position), QString::number(count));
}

}

MineImportModel::MineImportModel(MineLibrary &library, QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_saved(library.list())
{
}

QString MineImportModel::nothingToImportText()
{
    return QStringLiteral("Nothing to import there. Try an image file, an emoji, or a copied image.");
}

void MineImportModel::setSaved(QList<MineLibrary::Item> saved)
{
    m_saved = std::move(saved);
    emit savedChanged();
}

void MineImportModel::setNote(const QString &note)
{
    m_note = note;
    emit noteChanged();
}

// The pointer leads into m_drafts and is valid only until that list changes; null when the id is
// unknown.
MineImportModel::Draft *MineImportModel::draft(const QUuid &id)
{
    const auto it = std::find_if(m_drafts.begin(), m_drafts.end(), [&](const Draft &d) { return d.id == id; });
    return it == m_drafts.end() ? nullptr : &*it;
}

void MineImportModel::setDraftTitle(const QUuid &id, const QString &title)
{
    if (Draft *d = draft(id)) {
        d->title = title;
        emit draftsChanged();
    }
}

void MineImportModel::setDraftDescription(const QUuid &id, const QString &description)
{
    if (Draft *d = draft(id)) {
        d->description = description;
        emit draftsChanged();
    }
}

void MineImportModel::removeDraft(const QUuid &id)
{
    if (m_drafts.removeIf([&](const Draft &d) { return d.id == id; }) > 0)
        emit draftsChanged();
}

void MineImportModel::receive(const QList<ImportedItem> &items)
{
    if (items.isEmpty()) {
        setNote(nothingToImportText());
        return;
    }
    // Previews are made here on the calling thread, so the interface waits for them;
    // receiveOffer() is the way for larger input.
    apply(arrivals(items, savedGlyphs(m_saved)), QString());
}

void MineImportModel::receiveOffer(GenmojiImporter::Offer offer, GenmojiImporter::Limits limits)
{
    if (offer.isEmpty()) {
        setNote(nothingToImportText());
        return;
    }
    // A count and not a flag, since offers and stores can overlap: with two running, the end of
    // the first leaves 1 and busy() stays true.
    ++m_pending;
    emit busyChanged();
    // The worker owns copies only; the model may be gone when it ends.
    QPointer<MineImportModel> self(this);
    const auto tell = [self](const char *step) {
        return [self, step](int position, int count) {
            // The worker passes the guarded pointer along but tests it on the main thread, where
            // the model lives and cannot vanish between the test and the call.
            Dispatch::main([self, step, position, count] {
                if (self)
                    self->setNote(progressNote(step, position, count));
            });
        };
    };
    // The saved glyph ids are collected while this capture is built, on the GUI thread, so the
    // worker never touches m_saved.
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [self, tell, offer = std::move(offer), limits, glyphs = savedGlyphs(m_saved)] {
                        const GenmojiImporter::Reading reading = GenmojiImporter::read(offer, limits, tell("Reading"));
                        QList<Arrival> ready = arrivals(reading.items, glyphs, tell("Preparing"));
                        const QString leftOut = leftOutNote(reading.leftOut, limits);
                        Dispatch::main([self, ready = std::move(ready), leftOut] {
                            if (!self)
                                return;
                            --self->m_pending;
                            emit self->busyChanged();
                            self->apply(ready, leftOut);
                        });
                    });
}

void MineImportModel::apply(const QList<Arrival> &arrivals, const QString &leftOutNote)
{
    // When the limits kept everything out there are no arrivals either, but the note about them is
    // then shown instead of this text.
    if (arrivals.isEmpty() && leftOutNote.isEmpty()) {
        setNote(nothingToImportText());
        return;
    }
    int skipped = 0;
    bool added = false;
    for (const Arrival &a : arrivals) {
        if (!a.preview) {
            ++skipped;
            continue;
        }
        const ImportedItem &item = a.item;
        const bool genmoji = item.kind == ImportedItem::Kind::genmoji;
        const QString name = genmoji ? QString() : nameText(item.name);
        const QString description = genmoji ? item.description : name;
        // An image named "my_cat-photo" gets "my cat photo" as title and description; a Genmoji
        // has its description as both. The fresh id keeps two drafts of the same item apart.
        m_drafts.append({QUuid::createUuid(), item, *a.preview, name.isEmpty() ? description : name, description});
        added = true;
    }
    if (added)
        emit draftsChanged();
    QStringList notes;
    if (skipped > 0)
        notes.append(QString::number(skipped) + QStringLiteral(" skipped (already saved, or not an image)."));
    if (!leftOutNote.isEmpty())
        notes.append(leftOutNote);
    // With nothing skipped or left out this sets an empty note, which also wipes the last progress
    // text.
    setNote(notes.join(u' '));
}

void MineImportModel::save(const Draft &draft)
{
    saveDrafts({draft});
}

void MineImportModel::saveAll()
{
    // An empty list must not reach saveDrafts(): the count is lowered in the step of the last
    // draft, so without one busy() would stay true.
    if (!m_drafts.isEmpty())
        saveDrafts(m_drafts);
}

// Takes the list by value because saveAll() passes m_drafts itself, which the first loop shrinks
// while walking the copy.
void MineImportModel::saveDrafts(QList<Draft> drafts)
{
    // Gone from the list at once, so that no second click stores one twice.
    for (const Draft &d : drafts)
        removeDraft(d.id);
    ++m_pending;
    emit busyChanged();
    QPointer<MineImportModel> self(this);
    // The library outlives the window; what is stored reaches onChange even
    // when the window has closed meanwhile.
    MineLibrary *library = &m_library;
    // onChange is copied now, so a callback assigned later does not affect drafts already on their
    // way.
    Dispatch::async(Dispatch::QoS::userInitiated, [self, library, drafts = std::move(drafts), onChange = onChange] {
        for (qsizetype i = 0; i < drafts.size(); ++i) {
            const Draft &draft = drafts[i];
            Dispatch::main([self, position = int(i) + 1, count = int(drafts.size())] {
                if (self)
                    self->setNote(progressNote("Saving", position, count));
            });
            // An empty title is passed as no title at all.
            const std::optional<QString> title = draft.title.isEmpty() ? std::nullopt : std::optional(draft.title);
            const MineLibrary::AddResult result = library->add(draft.item, title, draft.description);
            // Listed anew after each store, so the saved rows grow while later drafts are still
            // being written.
            QList<MineLibrary::Item> saved = library->list();
            Dispatch::main([self, kind = result.kind, saved = std::move(saved), onChange, last = i + 1 == drafts.size()] {
                if (self) {
                    self->setNote(savedNote(kind));
                    self->setSaved(saved);
                    if (last) {
                        --self->m_pending;
                        emit self->busyChanged();
                    }
                }
                // Outside the test for the model, and called after each attempt whatever its
                // result, so the callback must not rely on the model or on a new item.
                onChange();
            });
        }
    });
}

void MineImportModel::discard(const Draft &draft)
{
    removeDraft(draft.id);
}
