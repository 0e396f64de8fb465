#include "Platform/Pasteboard.h"

#include "Platform/DesktopBackend.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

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
        DesktopBackend::current().checkClipboardOwner(context, std::move(done));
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
