#include "Platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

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

QByteArray MemoryPasteboard::data(int item, const QString &type) const
{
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
    m_items.append(items);
    ++m_changeCount;
    return true;
}

namespace {

// The X11 clipboard holds one item; its owner serves every request, so we keep
// the QMimeData we set and can tell when someone else took the clipboard.
class SystemPasteboard : public Pasteboard
{
public:
    qint64 changeCount() const override
    {
        // Qt deletes our data when another client takes the clipboard, so the
        // pointer alone cannot tell.
        if (m_wroteLast && !(m_ours && clipboard()->ownsClipboard() && clipboard()->mimeData() == m_ours.data())) {
            m_wroteLast = false;
            ++m_changeCount;
        }
        return m_changeCount;
    }

    int itemCount() const override
    {
        const QMimeData *mime = clipboard()->mimeData();
        return mime && !mime->formats().isEmpty() ? 1 : 0;
    }

    QStringList types(int item) const override
    {
        const QMimeData *mime = item == 0 ? clipboard()->mimeData() : nullptr;
        return mime ? mime->formats() : QStringList();
    }

    QByteArray data(int item, const QString &type) const override
    {
        const QMimeData *mime = item == 0 ? clipboard()->mimeData() : nullptr;
        return mime ? mime->data(type) : QByteArray();
    }

    void clearContents() override
    {
        m_ours.clear();
        m_wroteLast = false;
        clipboard()->clear();
        ++m_changeCount;
    }

    bool writeObjects(const QList<PasteboardItem> &items) override
    {
        PasteboardItem merged; // one item on X11: the first of a type wins
        for (const auto &item : items)
            for (const auto &rep : item.representations)
                if (!merged.types().contains(rep.first))
                    merged.representations.append(rep);
        if (merged.isEmpty())
            return false;
        QMimeData *mime = merged.toMimeData().release();
        clipboard()->setMimeData(mime); // the clipboard owns it now
        m_ours = mime;
        m_wroteLast = true;
        ++m_changeCount;
        return true;
    }

private:
    static QClipboard *clipboard() { return QGuiApplication::clipboard(); }

    QPointer<QMimeData> m_ours;
    mutable bool m_wroteLast = false;
    mutable qint64 m_changeCount = 0;
};

}

Pasteboard &Pasteboard::general()
{
    static SystemPasteboard board;
    return board;
}
