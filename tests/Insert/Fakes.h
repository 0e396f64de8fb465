#pragma once
// Fakes of the image store and the desktop, and the event log as the tests
// read it back.
#include "EventLog/Metrics.h"
#include "Insert/InsertServices.h"
#include "Platform/SerialQueue.h"
#include "Search/Meme.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QWidget>

#include <map>
#include <thread>

class FakeStore : public InsertStore
{
public:
    std::map<QString, QUrl> cached;                 // id -> full image
    std::map<QString, QByteArray> png, tiff;        // id or file path -> bytes
    std::map<QString, PasteboardItem> mine;         // id -> library item
    std::vector<QString> touched;
    // Downloads wait here until the test finishes them.
    std::vector<std::pair<Meme, std::function<void(std::optional<QUrl>)>>> downloads;

    std::optional<QUrl> cachedFullURL(const Meme &m) override
    {
        auto it = cached.find(m.id);
        return it == cached.end() ? std::nullopt : std::optional(it->second);
    }
    void touch(const Meme &m) override { touched.push_back(m.id); }
    void ensureFull(const Meme &m, std::function<void(std::optional<QUrl>)> done) override
    {
        if (auto url = cachedFullURL(m))
            done(url);
        else
            downloads.emplace_back(m, std::move(done));
    }
    std::optional<QByteArray> pngData(const Meme &m) override
    {
        pngThread = std::this_thread::get_id();
        return find(png, m.id);
    }
    std::thread::id pngThread;
    std::optional<QByteArray> tiffData(const Meme &m) override { return find(tiff, m.id); }
    std::optional<QByteArray> pngData(const QUrl &f) override { return find(png, f.toLocalFile()); }
    std::optional<QByteArray> tiffData(const QUrl &f) override { return find(tiff, f.toLocalFile()); }
    std::optional<PasteboardItem> mineItem(const Meme &m, bool withFileURL) override
    {
        auto it = mine.find(m.id);
        if (it == mine.end())
            return std::nullopt;
        PasteboardItem item = it->second;
        if (withFileURL)
            item.set(PasteboardType::fileURL, PasteboardItem::uriList("file:///mine/" + m.id + "/full.png"));
        return item;
    }

private:
    static std::optional<QByteArray> find(const std::map<QString, QByteArray> &m, const QString &key)
    {
        auto it = m.find(key);
        return it == m.end() ? std::nullopt : std::optional(it->second);
    }
};

// A clipboard whose owner answers the readability check when the test says.
class FakeBoard : public MemoryPasteboard
{
public:
    bool deferCheck = false;
    std::function<void(bool)> pendingCheck;

    void checkReadable(QObject *, std::function<void(bool)> done) override
    {
        if (deferCheck)
            pendingCheck = std::move(done);
        else
            done(true);
    }
};

class FakeDesktop : public InsertDesktop
{
public:
    FakeBoard board;
    bool isTrusted = true;
    std::optional<RunningApp> front;
    Accessibility::Focus focused = Accessibility::Focus::textField;
    bool buttonHeld = true;
    int ctrlVs = 0;
    std::vector<RunningApp> activated;
    std::vector<std::pair<QString, double>> toasts;
    // What each drag carried; the drop action the next drags answer.
    std::vector<std::map<QString, QByteArray>> drags;
    Qt::DropAction dropAction = Qt::CopyAction;
    // Plays the receiver, before the carried data is recorded.
    std::function<void(QMimeData *)> duringDrag;
    // Keeps the last drag's data past the drag, as the X11 drag does for a
    // receiver that fetches after the drop.
    bool keepData = false;
    std::unique_ptr<QMimeData> kept;
    // Runs at Ctrl+V, before the restore delay starts.
    std::function<void()> onCtrlV;
    // The target fetches the image at Ctrl+V.
    bool targetFetches = true;

    Pasteboard &pasteboard() override { return board; }
    bool trusted() override { return isTrusted; }
    std::optional<RunningApp> frontmost() override { return front; }
    void activate(const RunningApp &app) override
    {
        activated.push_back(app);
        front = app;
    }
    Accessibility::Focus focus(const std::optional<RunningApp> &app) override
    {
        return app && isTrusted ? focused : Accessibility::Focus::unknown;
    }
    void postCtrlV(QObject *, std::function<void(bool)> done) override
    {
        ++ctrlVs;
        if (onCtrlV)
            onCtrlV();
        if (targetFetches)
            board.data(0, PasteboardType::png);
        done(true);
    }
    bool leftButtonHeld() override { return buttonHeld; }
    void toast(const QString &text, double seconds) override { toasts.emplace_back(text, seconds); }
    Qt::DropAction drag(QWidget *, std::unique_ptr<QMimeData> data, const DragImage &) override
    {
        if (duringDrag)
            duringDrag(data.get());
        std::map<QString, QByteArray> carried;
        if (!keepData)
            for (const QString &f : data->formats())
                carried[f] = data->data(f);
        drags.push_back(carried);
        if (keepData)
            kept = std::move(data);
        return dropAction;
    }
};

// The events logged since the last call.
inline std::vector<QJsonObject> takeEvents()
{
    Metrics::queue().sync([] {});
    QFile file(Metrics::url());
    std::vector<QJsonObject> events;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                events.push_back(QJsonDocument::fromJson(line).object());
        file.close();
        file.remove();
    }
    return events;
}

inline Meme testMeme(const QString &id, const QString &full = "full/abc.jpg")
{
    Meme m;
    m.id = id;
    m.full = full;
    return m;
}

inline PasteboardItem itemOf(std::initializer_list<std::pair<QString, QByteArray>> reps)
{
    PasteboardItem item;
    for (const auto &[type, data] : reps)
        item.set(type, data);
    return item;
}
