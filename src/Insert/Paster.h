#pragma once
#include "Debug/DebugFlags.h"
#include "Insert/InsertServices.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

struct Meme;

// Puts the chosen meme on the clipboard and pastes it into the application
// the panel was opened over: snapshot, write, hide the panel, Ctrl+V, and
// after the restore delay the user's clipboard back. Without XTEST it only
// copies. Keeps no state between pastes. Main thread only.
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

    // The item for a payload, or nothing when its bytes cannot be had.
    std::optional<PasteboardItem> makeItem(const Meme &meme, const QUrl &fileURL, PastePayload payload,
                                           bool captioned);

private:
    struct Run;
    void commandV(std::shared_ptr<Run> run);
    void restore(std::shared_ptr<Run> run);

    InsertStore &m_store;
    InsertDesktop &m_desktop;
};
