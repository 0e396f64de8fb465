#pragma once
#include "Data/CollectionStore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Tags the untagged images of stored collections through the tagging
// server: up to four uploads at once, the record saved after every 25th
// finished upload and at the end. Blocking: never run it on the GUI thread.
class CollectionTagger
{
public:
    // Tagged count (as saved in the record) and the first failure's message.
    using Run = std::pair<int, std::optional<QString>>;
    using Progress = std::function<void(const QString &)>;

    explicit CollectionTagger(CollectionStore &store) : m_store(store) {}

    Run tagPending(const QString &id, const Progress &progress);
    // Every collection with untagged images, oldest first.
    Run retryAll(const Progress &progress);

private:
    // The upload of one stored image: PNG re-encoded as JPEG on white, any
    // other file as it is.
    std::optional<QByteArray> uploadBody(const QString &id, const QString &file) const;

    CollectionStore &m_store;
};
