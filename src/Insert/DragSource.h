#pragma once
#include "Settings/DebugFlags.h"
#include "Insert/InsertServices.h"
#include "Search/Meme.h"

#include <QObject>
#include <QPixmap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;
class QWidget;

// Drags a meme out of the panel. What the drag carries follows the drag
// payload setting: a the file's URL, b the URL and the image as PNG, c a JPEG
// file made only when the receiver asks for it. The user's own items carry the
// library's item. Main thread only.
class DragSource : public QObject
{
public:
    explicit DragSource(InsertStore &store, InsertDesktop &desktop = InsertDesktop::system(),
                        QObject *parent = nullptr);
    ~DragSource() override;

    std::function<void()> onSessionBegan;
    std::function<void(bool dropped, std::optional<Meme> meme)> onSessionEnded;
    // Names the application the panel was opened over, for the event log.
    std::function<QString()> targetBundleID = [] { return QStringLiteral("?"); };

    // Called by a grid cell once the pointer has moved far enough from the
    // press; image is what shows under the pointer. When the full image must be downloaded first, setLoading(true)
    // shows it waiting, and the drag starts only if the image came and the
    // left button is still held.
    void begin(const Meme &meme, QWidget *from, const DragImage &image, std::function<void(bool)> setLoading);

    // The name of a promised file: the full image's name with ".jpg".
    static QString promisedFileName(const Meme &meme);

private:
    struct Current
    {
        Meme meme;
        bool cached = false;
        DragPayload payload = DragPayload::b;
    };

    void start(const Meme &meme, const std::optional<QUrl> &file, bool cached, DragPayload payload, QWidget *from,
               const DragImage &image);
    std::unique_ptr<QMimeData> makeData(const Meme &meme, const std::optional<QUrl> &file, DragPayload payload);
    // Writes the promised file into a private folder; its URL, or nothing.
    std::optional<QUrl> fulfilPromise(const Meme &meme);

    InsertStore &m_store;
    InsertDesktop &m_desktop;
    std::optional<Current> m_current;
    // Promised files stay as long as this object (the program): a receiver
    // may keep only a reference to one. A program that did not end cleanly
    // leaves them behind, and the next one removes them.
    std::vector<std::unique_ptr<QTemporaryDir>> m_promised;
};
