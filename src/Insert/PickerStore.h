#pragma once
#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MemeStore;
struct Meme;

// The shared image store, one seam for everyone who shows or inserts its
// images: MemeStoreAdapter implements both faces over the one MemeStore, and
// the panel's controller hands that one object to the picker and to pasting
// and dragging. Tests fake only the face they use.

// The picker's face: thumbnails and fetching ahead.
class PickerStore
{
public:
    // The program's: the shared image store (a MemeStoreAdapter).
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
