#pragma once
#include "Settings/DebugFlags.h"
#include "Insert/InsertServices.h"
#include "Platform/SerialQueue.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

struct Meme;

// Puts the chosen meme on the clipboard and pastes it into the application
// the panel was opened over: the image's bytes made on a worker, the panel
// hidden, snapshot, write, Ctrl+V, and once the restore delay has passed and
// the target has fetched the image, the user's clipboard back. Without XTEST
// it only copies. Keeps no state between pastes. Called on the main thread.
class Paster : public QObject
{
public:
    explicit Paster(InsertStore &store, InsertDesktop &desktop = InsertDesktop::system(), QObject *parent = nullptr);

    // fileURL is the full image's local file (or the captioned JPEG). When the
    // panel was closed before the image arrived (panelClosed), the image is
    // copied but no Ctrl+V is posted.
    void paste(const Meme &meme, const QUrl &fileURL, bool cached, bool captioned,
               const std::optional<RunningApp> &target, const std::function<void()> &hidePanel,
               bool panelClosed = false);

    // The item for a payload, or nothing when its bytes cannot be had. Reads
    // and converts files: any thread.
    std::optional<PasteboardItem> makeItem(const Meme &meme, const QUrl &fileURL, PastePayload payload,
                                           bool captioned);

    // How long the restore waits for the target to fetch the image before it
    // restores anyway (and says so in the system log).
    static constexpr int serveCapMs = 3000;

private:
    struct Run;
    void write(std::shared_ptr<Run> run, std::optional<PasteboardItem> item, bool fromMine);
    void commandV(std::shared_ptr<Run> run);
    void restoreWhenServed(std::shared_ptr<Run> run);
    void restore(std::shared_ptr<Run> run);

    InsertStore &m_store;
    InsertDesktop &m_desktop;
    // Last: destroyed first, finishing an item in the making before the
    // store it reads can go.
    SerialQueue m_prepare{QStringLiteral("paste-prepare"), Dispatch::QoS::userInteractive};
};
