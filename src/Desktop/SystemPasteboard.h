#pragma once
#include "Platform/Pasteboard.h"

#include <QPointer>

class QClipboard;

// The system clipboard (QClipboard). The X11 clipboard holds one item; its
// owner serves every request, so we keep the QMimeData we set and can tell
// when someone else took the clipboard.
class SystemPasteboard : public Pasteboard
{
public:
    // The one for the process. Needs a QGuiApplication.
    static SystemPasteboard &general();

    qint64 changeCount() const override;
    int itemCount() const override;
    QStringList types(int item) const override;
    QByteArray data(int item, const QString &type) const override;
    void clearContents() override;
    bool writeObjects(const QList<PasteboardItem> &items) override;
    qint64 servedCount() const override { return m_served; }
    void checkReadable(QObject *context, std::function<void(bool)> done) override;

private:
    SystemPasteboard() = default;
    static QClipboard *clipboard();

    qint64 m_served = 0;
    QPointer<QMimeData> m_ours;
    mutable bool m_wroteLast = false;
    mutable qint64 m_changeCount = 0;
};
