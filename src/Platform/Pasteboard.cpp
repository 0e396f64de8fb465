#include "Platform/Pasteboard.h"

#include "Platform/Dispatch.h"
#include "Platform/X11/ClipboardOwner.h"
#include "Platform/X11/Connection.h"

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

void Pasteboard::checkReadable(QObject *, std::function<void(bool)> done)
{
    done(true);
}

QByteArray MemoryPasteboard::data(int item, const QString &type) const
{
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
    m_items.append(items);
    ++m_changeCount;
    return true;
}

namespace {

// How long another client may take to say what its clipboard holds before we
// leave it unread.
constexpr int ownerAnswerMs = 500;

// Our contents on the clipboard, counting the formats handed out: Qt answers
// another client's request by reading them here.
class ServedMimeData : public QMimeData
{
public:
    explicit ServedMimeData(qint64 &served)
        : m_served(served)
    {
    }

protected:
    QVariant retrieveData(const QString &type, QMetaType preferred) const override
    {
        ++m_served;
        return QMimeData::retrieveData(type, preferred);
    }

private:
    qint64 &m_served;
};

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
        auto *mime = new ServedMimeData(m_served);
        for (const auto &rep : merged.representations)
            mime->setData(rep.first, rep.second);
        clipboard()->setMimeData(mime); // the clipboard owns it now
        m_ours = mime;
        m_wroteLast = true;
        ++m_changeCount;
        return true;
    }

    qint64 servedCount() const override { return m_served; }

    void checkReadable(QObject *context, std::function<void(bool)> done) override
    {
        // Asked of the server even when Qt believes the clipboard is ours:
        // that belief can lag behind another client's take-over.
        if (!X11::connection()) {
            done(true);
            return;
        }
        QPointer<QObject> guard(context);
        Dispatch::async(Dispatch::QoS::userInteractive, [guard, done = std::move(done)] {
            const bool readable = !X11::clipboardOwnerHangs(ownerAnswerMs);
            Dispatch::main([guard, done, readable] {
                if (guard)
                    done(readable);
            });
        });
    }

private:
    static QClipboard *clipboard() { return QGuiApplication::clipboard(); }

    qint64 m_served = 0;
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
