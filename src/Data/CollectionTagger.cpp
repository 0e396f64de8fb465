#include "Data/CollectionTagger.h"

#include "Data/ImageResizer.h"
#include "Data/TagClient.h"
#include "Platform/Dispatch.h"
#include "Platform/Images.h"

#include <QFileInfo>
#include <QImage>

#include <condition_variable>

namespace {

constexpr int kInFlight = 4;
constexpr int kCheckpointEvery = 25;
constexpr int kStopAfterConsecutive = 3;
// Stored images are at most 640 px a side; anything far larger is not ours.
constexpr qint64 kMaxUploadFile = 64 * 1024 * 1024;


// The upload slots of a run; the producer also waits on it for the last worker.
class Slots
{
public:
    explicit Slots(int count) : m_free(count) {}
    void acquire()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_free > 0; });
        --m_free;
    }
    void release()
    {
        // Notified under the lock: the waiter may destroy this once it sees the count.
        std::lock_guard lock(m_mutex);
        ++m_free;
        m_changed.notify_all();
    }
    void waitAllFree(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_free == count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_free;
};

}

std::optional<QByteArray> CollectionTagger::uploadBody(const QString &id, const QString &file) const
{
    // The store's files are ours: a link planted there, for the file or a
    // folder on its way, is not.
    const auto bytes = m_store.readFile(id + QStringLiteral("/full/") + file, kMaxUploadFile);
    if (!bytes)
        return std::nullopt;
    if (QFileInfo(file).suffix().toLower() != QLatin1String("png"))
        return bytes;
    const QImage image = Images::decode(*bytes);
    if (image.isNull())
        return std::nullopt;
    return ImageResizer::encode(image, false);
}

CollectionTagger::Run CollectionTagger::tagPending(const QString &id, const Progress &progress)
{
    std::optional<CollectionRecord> start = m_store.read(id);
    if (!start)
        return {0, std::nullopt};
    QList<int> pending;
    for (int i = 0; i < start->items.size(); ++i) {
        if (!start->items[i].tags)
            pending << i;
    }
    if (pending.isEmpty())
        return {0, std::nullopt};

    const QString name = start->name;
    // The run's shared values; read and changed only under m_lock.
    CollectionRecord record = *start;
    int done = 0, tagged = 0, consecutive = 0;
    // What the record on disk holds: the count the run reports.
    int savedTagged = 0;
    bool unsaved = false;
    std::optional<QString> firstError;
    bool stop = false;

    // Saves the run's copy under the name on disk now, so a rename made
    // during the run survives. Called with m_lock held.
    const auto checkpoint = [&] {
        CollectionRecord copy = record;
        if (const auto current = m_store.read(id))
            copy.name = current->name;
        if (m_store.save(copy)) {
            savedTagged = tagged;
            unsaved = false;
        } else {
            unsaved = true;
        }
    };

    Slots uploads(kInFlight);
    for (const int position : pending) {
        uploads.acquire();
        CollectionItem item;
        {
            std::lock_guard lock(m_store.lock());
            if (stop) {
                uploads.release();
                break;
            }
            item = record.items[position];
        }
        Dispatch::async(Dispatch::QoS::utility, [&, position, item] {
            TagClient::TagResult result = TagClient::TagError{TagClient::TagError::Kind::other, 0, QStringLiteral("file missing")};
            if (const auto body = uploadBody(id, item.file))
                result = TagClient::requestTagsRetrying(*body, name, item.orig);
            {
                std::lock_guard lock(m_store.lock());
                ++done;
                if (const auto *tags = std::get_if<CollectionTags>(&result)) {
                    record.items[position].tags = *tags;
                    ++tagged;
                    consecutive = 0;
                } else {
                    const TagClient::TagError &error = std::get<TagClient::TagError>(result);
                    if (!firstError)
                        firstError = error.message();
                    ++consecutive;
                    if (error.kind == TagClient::TagError::Kind::limit || consecutive >= kStopAfterConsecutive)
                        stop = true;
                }
                if (progress) {
                    // One arg() call: a "%2" in the name must stay as typed.
                    progress(QStringLiteral("Tagging %1: %2/%3\u2026")
                                 .arg(name, QString::number(done), QString::number(pending.size())));
                }
                if (done % kCheckpointEvery == 0)
                    checkpoint();
            }
            uploads.release();
        });
    }
    uploads.waitAllFree(kInFlight);
    std::lock_guard lock(m_store.lock());
    checkpoint();
    if (unsaved && !firstError)
        firstError = QStringLiteral("the tags could not be saved");
    return {savedTagged, firstError};
}

CollectionTagger::Run CollectionTagger::retryAll(const Progress &progress)
{
    int tagged = 0;
    std::optional<QString> firstError;
    for (const CollectionStore::Listed &row : m_store.list()) {
        if (row.untagged == 0)
            continue;
        const Run run = tagPending(row.id, progress);
        tagged += run.first;
        if (!firstError)
            firstError = run.second;
    }
    return {tagged, firstError};
}
