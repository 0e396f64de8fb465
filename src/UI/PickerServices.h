#pragma once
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

class MemeStore;

class PickerStore
{
public:
    // The program's: the shared image store.
    static std::unique_ptr<PickerStore> on(MemeStore &store);

    virtual ~PickerStore() = default;
    // Replaces the wish list of full images to fetch ahead, most wanted first.
    virtual void prefetch(const QList<Meme> &wanted) = 0;
    // One thumbnail, for the grid's cells and cards: called back on the GUI
    // thread, before returning when it is in memory.
    virtual void thumbnail(const Meme &meme, std::function<void(std::optional<QImage>)> done) = 0;
    // Loads the thumbnails into the caches, ignoring the images.
    virtual void preloadThumbnails(const QList<Meme> &memes) = 0;
    // The full image as a local file, or nothing. Called back on the GUI
    // thread, before returning when the image is already cached.
    virtual void ensureFull(const Meme &meme, std::function<void(std::optional<QUrl>)> done) = 0;
};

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
