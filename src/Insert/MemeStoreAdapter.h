#pragma once
#include "Insert/InsertServices.h"
#include "Insert/PickerStore.h"

class MemeStore;

// The one seam over the shared image store: the picker's face and pasting's
// and dragging's, which also reaches the user's library through a
// short-lived MineLibrary on its default folder per call.
class MemeStoreAdapter : public PickerStore, public InsertStore
{
public:
    explicit MemeStoreAdapter(MemeStore &store);

    void prefetch(const QList<Meme> &wanted) override;
    void thumbnail(const Meme &meme, std::function<void(std::optional<QImage>)> done) override;
    void preloadThumbnails(const QList<Meme> &memes) override;

    std::optional<QUrl> cachedFullURL(const Meme &meme) override;
    void touch(const Meme &meme) override;
    void ensureFull(const Meme &meme, std::function<void(std::optional<QUrl>)> completion) override;
    std::optional<QByteArray> pngData(const Meme &meme) override;
    std::optional<QByteArray> tiffData(const Meme &meme) override;
    std::optional<QByteArray> pngData(const QUrl &file) override;
    std::optional<QByteArray> tiffData(const QUrl &file) override;
    std::optional<PasteboardItem> mineItem(const Meme &meme, bool withFileURL) override;

private:
    MemeStore &m_store;
};
