#pragma once
#include "Insert/InsertServices.h"

class MemeStore;

// Pasting's and dragging's view of the shared image store, and of the user's
// library through a short-lived MineLibrary on its default folder per call.
class MemeStoreAdapter : public InsertStore
{
public:
    explicit MemeStoreAdapter(MemeStore &store);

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
