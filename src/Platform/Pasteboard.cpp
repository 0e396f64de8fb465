/*
 * Implements the item type, an ordered list of representations, and the in-memory clipboard built
 * from such items. The secret test in the base class works through the virtual types and data
 * calls, so it serves each kind of clipboard.
 */
#include "Platform/Pasteboard.h"

#include <QMimeData>

void PasteboardItem::set(const QString &type, const QByteArray &data)
{
    for (auto &rep : representations) {
        if (rep.first == type) {
            rep.second = data;
            return;
        }
    }
    representations.append({type, data});
}

QByteArray PasteboardItem::data(const QString &type) const
{
    for (const auto &rep : representations)
        if (rep.first == type)
            return rep.second;
    return {};
}

QStringList PasteboardItem::types() const
{
    QStringList out;
    for (const auto &rep : representations)
        out.append(rep.first);
    return out;
}

QByteArray PasteboardItem::uriList(const QString &absoluteFileURL)
{
    return absoluteFileURL.toUtf8() + "\r\n";
}

std::unique_ptr<QMimeData> PasteboardItem::toMimeData() const
{
    auto mime = std::make_unique<QMimeData>();
    for (const auto &rep : representations)
        mime->setData(rep.first, rep.second);
    return mime;
}

bool Pasteboard::holdsSecret() const
{
    // The type list is asked first, so data is fetched only from an item that lists the hint.
    for (int i = 0; i < itemCount(); ++i)
        if (types(i).contains(PasteboardType::passwordHint)
            && data(i, PasteboardType::passwordHint).trimmed() == "secret")
            return true;
    return false;
}

QStringList MemoryPasteboard::types(int item) const
{
    return item >= 0 && item < m_items.size() ? m_items.at(item).types() : QStringList();
}

void Pasteboard::checkReadable(QObject *, std::function<void(bool)> done)
{
    // Answers before returning; a clipboard whose reads can stall needs its own override.
    done(true);
}

QByteArray MemoryPasteboard::data(int item, const QString &type) const
{
    // Counts a request even when the item or the type does not exist.
    ++m_served;
    return item >= 0 && item < m_items.size() ? m_items.at(item).data(type) : QByteArray();
}

void MemoryPasteboard::clearContents()
{
    m_items.clear();
    ++m_changeCount;
}

bool MemoryPasteboard::writeObjects(const QList<PasteboardItem> &items)
{
    if (items.isEmpty())
        return false;
    // Adds to the present items; replacing them takes a clearContents first.
    m_items.append(items);
    ++m_changeCount;
    return true;
}
