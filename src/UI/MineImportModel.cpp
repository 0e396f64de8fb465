/*
 * Holds the drafts waiting to be saved and a copy of the library's list, and emits a signal after
 * each change so that views can follow. receive() turns imported items into drafts or counts them
 * as skipped; save() hands one to the library, drops it, then reloads the list and calls onChange.
 * Texts are edited by draft id, so a late edit to a removed draft does nothing.
 */
#include "UI/MineImportModel.h"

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

// Only a Genmoji is matched here, by its glyph id. An ordinary image passes, and a duplicate among
// those can be reported only when the library is asked to add it.
bool alreadySaved(const ImportedItem &item, const QList<MineLibrary::Item> &saved)
{
    if (item.kind != ImportedItem::Kind::genmoji)
        return false;
    return std::any_of(saved.begin(), saved.end(),
                       [&](const MineLibrary::Item &s) { return s.glyphID && *s.glyphID == item.id; });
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

// The pointer goes into m_drafts and is valid only until the list changes; it is null for an
// unknown id.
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
    int skipped = 0;
    bool added = false;
    for (const ImportedItem &item : items) {
        const bool genmoji = item.kind == ImportedItem::Kind::genmoji;
        // An image named my_cat-photo gets "my cat photo" as both title and description. A
        // Genmoji's name is left empty here, so its own description serves as both.
        const QString name = genmoji ? QString() : nameText(item.name);
        const QString description = genmoji ? item.description : name;
        if (alreadySaved(item, m_saved)) {
            ++skipped;
            continue;
        }
        auto image = preview(item.data);
        if (!image) {
            ++skipped;
            continue;
        }
        m_drafts.append({QUuid::createUuid(), item, std::move(*image), name.isEmpty() ? description : name, description});
        added = true;
    }
    if (added)
        emit draftsChanged();
    // With nothing skipped, the empty note clears what an earlier import or save left there.
    setNote(skipped == 0 ? QString()
                         : QString::number(skipped) + QStringLiteral(" skipped (already saved, or not an image)."));
}

// Pass a copy, not a reference into drafts(): removeDraft() shifts the list while it still
// compares against draft.id.
void MineImportModel::save(const Draft &draft)
{
    const std::optional<QString> title = draft.title.isEmpty() ? std::nullopt : std::optional(draft.title);
    const MineLibrary::AddResult result = m_library.add(draft.item, title, draft.description);
    removeDraft(draft.id);
    switch (result.kind) {
    case MineLibrary::AddResult::Kind::added: setNote(QStringLiteral("Saved.")); break;
    case MineLibrary::AddResult::Kind::duplicate: setNote(QStringLiteral("Already in Mine.")); break;
    case MineLibrary::AddResult::Kind::failed: setNote(QStringLiteral("Could not save that image.")); break;
    }
    setSaved(m_library.list());
    onChange();
}

void MineImportModel::saveAll()
{
    // save() removes from m_drafts, so the loop walks a copy. The note left at the end is the last
    // draft's.
    const QList<Draft> drafts = m_drafts;
    for (const Draft &d : drafts)
        save(d);
}

void MineImportModel::discard(const Draft &draft)
{
    removeDraft(draft.id);
}
