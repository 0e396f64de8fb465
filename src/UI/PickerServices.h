#pragma once
#include "Search/Meme.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where the picker meets the image store and the cloud search. The program
// plugs in MemeStore and RemoteSearch; tests plug in fakes they drive.

class PickerStore
{
public:
    virtual ~PickerStore() = default;
    // Replaces the wish list of full images to fetch ahead, most wanted first.
    virtual void prefetch(const QList<Meme> &wanted) = 0;
    // Loads the thumbnails into the caches, ignoring the images.
    virtual void preloadThumbnails(const QList<Meme> &memes) = 0;
    // The local path of the full image, or nothing. Called back on the GUI
    // thread, before returning when the image is already cached.
    virtual void ensureFull(const Meme &meme, std::function<void(std::optional<QString>)> done) = 0;
};

class PickerRemote
{
public:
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
