#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMimeData;
class QObject;

// The clipboard's types are MIME types.
namespace PasteboardType {
inline const QString png = QStringLiteral("image/png");
inline const QString tiff = QStringLiteral("image/tiff");
inline const QString jpeg = QStringLiteral("image/jpeg");
inline const QString fileURL = QStringLiteral("text/uri-list");
inline const QString text = QStringLiteral("text/plain");
// Password managers mark what they copy; such contents are never kept.
inline const QString passwordHint = QStringLiteral("x-kde-passwordManagerHint");
// Targets the X11 clipboard lists that are no content of their own.
inline bool isPseudo(const QString &type)
{
    return type == QLatin1String("TARGETS") || type == QLatin1String("MULTIPLE") || type == QLatin1String("TIMESTAMP")
        || type == QLatin1String("SAVE_TARGETS") || type == QLatin1String("application/x-qt-image");
}
}

// One item: its representations in order, each a type and its bytes.
struct PasteboardItem
{
    QList<QPair<QString, QByteArray>> representations;

    // Replaces the bytes of a type already present, else appends it.
    void set(const QString &type, const QByteArray &data);
    QByteArray data(const QString &type) const;
    QStringList types() const;
    bool isEmpty() const { return representations.isEmpty(); }

    // text/uri-list of one file, without the text/plain copy that
    // QMimeData::setUrls would add.
    static QByteArray uriList(const QString &absoluteFileURL);

    std::unique_ptr<QMimeData> toMimeData() const;

    bool operator==(const PasteboardItem &) const = default;
};

// A clipboard, read and written like a pasteboard of items: the system one
// (the desktop library's SystemPasteboard), or in memory for tests and
// private uses.
class Pasteboard
{
public:
    virtual ~Pasteboard() = default;

    // Grows whenever the contents change, by our writes or, once noticed,
    // anyone else's.
    virtual qint64 changeCount() const = 0;
    virtual int itemCount() const = 0;
    virtual QStringList types(int item) const = 0;
    virtual QByteArray data(int item, const QString &type) const = 0;
    virtual void clearContents() = 0;
    // Writes the items; false when nothing could be written.
    virtual bool writeObjects(const QList<PasteboardItem> &items) = 0;

    // Grows each time a format of what we wrote is handed to a reader: on
    // the system clipboard, another client's request answered.
    virtual qint64 servedCount() const = 0;

    // Calls done on the context's thread with whether the contents can be
    // read now without stalling: another client owning the clipboard must
    // answer a question within a bound (a hung owner stalls every read for
    // seconds). At once when nobody else owns it.
    virtual void checkReadable(QObject *context, std::function<void(bool readable)> done);

    // Whether a password manager marked the contents as secret.
    bool holdsSecret() const;
};

class MemoryPasteboard : public Pasteboard
{
public:
    qint64 changeCount() const override { return m_changeCount; }
    int itemCount() const override { return int(m_items.size()); }
    QStringList types(int item) const override;
    QByteArray data(int item, const QString &type) const override;
    void clearContents() override;
    bool writeObjects(const QList<PasteboardItem> &items) override;
    // Every read of a format counts.
    qint64 servedCount() const override { return m_served; }

    const QList<PasteboardItem> &items() const { return m_items; }

private:
    QList<PasteboardItem> m_items;
    qint64 m_changeCount = 0;
    mutable qint64 m_served = 0;
};
