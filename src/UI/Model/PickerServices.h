#pragma once
#include "Insert/PickerStore.h"
#include "Search/Meme.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Where the picker meets the image store and the cloud search. The program
// plugs in MemeStore and RemoteSearch; tests plug in fakes they drive.

// PickerStore, the image store as the picker sees it, is in
// Insert/PickerStore.h, beside the face pasting and dragging see.

class PickerRemote
{
public:
    // The program's: a client for the current configuration, or none.
    static std::shared_ptr<PickerRemote> current();

    virtual ~PickerRemote() = default;
    // Names the configuration; equal identities are the same client.
    virtual QString identity() const = 0;
    // The application's own search API, asked only when the catalogue found
    // almost nothing.
    virtual bool viaWorker() const = 0;
    // Calls back once on the GUI thread: the hits (nothing on failure or
    // cancellation) and the request's duration in milliseconds.
    virtual void search(const QString &text, bool hybrid,
                        std::function<void(std::optional<QList<Meme>>, double)> done) = 0;
    // Cancels the request in flight; its callback still runs, with nothing.
    virtual void cancel() = 0;
};
