#include "Desktop/SystemPasteboard.h"

#include "Desktop/DesktopBackend.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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

}

SystemPasteboard &SystemPasteboard::general()
{
    static SystemPasteboard board;
    return board;
}

qint64 SystemPasteboard::changeCount() const
{
    // Qt deletes our data when another client takes the clipboard, so the
    // pointer alone cannot tell.
    if (m_wroteLast && !(m_ours && clipboard()->ownsClipboard() && clipboard()->mimeData() == m_ours.data())) {
        m_wroteLast = false;
        ++m_changeCount;
    }
    return m_changeCount;
}

int SystemPasteboard::itemCount() const
{
    const QMimeData *mime = clipboard()->mimeData();
    return mime && !mime->formats().isEmpty() ? 1 : 0;
}

QStringList SystemPasteboard::types(int item) const
{
    const QMimeData *mime = item == 0 ? clipboard()->mimeData() : nullptr;
    return mime ? mime->formats() : QStringList();
}

QByteArray SystemPasteboard::data(int item, const QString &type) const
{
    const QMimeData *mime = item == 0 ? clipboard()->mimeData() : nullptr;
    return mime ? mime->data(type) : QByteArray();
}

void SystemPasteboard::clearContents()
{
    m_ours.clear();
    m_wroteLast = false;
    clipboard()->clear();
    ++m_changeCount;
}

bool SystemPasteboard::writeObjects(const QList<PasteboardItem> &items)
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

void SystemPasteboard::checkReadable(QObject *context, std::function<void(bool)> done)
{
    DesktopBackend::current().checkClipboardOwner(context, std::move(done));
}

QClipboard *SystemPasteboard::clipboard()
{
    return QGuiApplication::clipboard();
}
