/*
 * Sends a collection's untagged images to the tagging server, writes the returned tags into its
 * record, and can ask the server to delete what it holds. tagPending hands each item without tags
 * to a background worker through a gate of four slots. A worker runs uploadBody, then
 * requestTagsRetrying, and merges its result into one shared copy of the record under m_lock. That
 * copy reaches disk at checkpoints and once at the end. The calling thread blocks until the last
 * worker is done, which lets workers use the run's locals by reference.
 */
#include "Data/UserCollections.h"

#include "Data/DeviceID.h"
#include "Platform/LocalFile.h"
#include "Debug/DebugFlags.h"
#include "Platform/Dispatch.h"
#include "Platform/Environment.h"
#include "Platform/Http.h"
#include "Platform/Images.h"
#include "Platform/UrlPath.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <condition_variable>

namespace {

constexpr double kDefaultRetryDelay = 10;
constexpr int kAttempts = 5;
constexpr int kInFlight = 4;
constexpr int kCheckpointEvery = 25;
constexpr int kStopAfterConsecutive = 3;
// Stored images are at most 640 px a side; anything far larger is not ours.
constexpr qint64 kMaxUploadFile = 64 * 1024 * 1024;

// Both server requests start from these. Without an app key the x-app-key header is left out
// altogether, not sent empty.
QList<Http::Header> apiHeaders()
{
    QList<Http::Header> headers{{"X-Device", DeviceID::value().toUtf8()},
                                {"x-install-id", DebugFlags::installID().toUtf8()}};
    if (const auto key = DebugFlags::appKey())
        headers.append(Http::Header("x-app-key", key->toUtf8()));
    return headers;
}

QString unreachable(const Http::Response &response)
{
    return QStringLiteral("could not reach the server (") + response.error + QLatin1Char(')');
}

// Valid JSON that is an array and not an object also gives nullopt, so callers test one optional
// for bad syntax and wrong shape alike.
std::optional<QJsonObject> jsonObject(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The upload slots of a run; the producer also waits on it for the last worker.
class Slots
{
public:
    // The same count has to be passed to waitAllFree, which compares for equality.
    explicit Slots(int count) : m_free(count) {}
    void acquire()
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked again after each wake-up, so a spurious one just goes back to
        // waiting.
        m_changed.wait(lock, [this] { return m_free > 0; });
        --m_free;
    }
    void release()
    {
        // Notified under the lock: the waiter may destroy this once it sees the count.
        std::lock_guard lock(m_mutex);
        ++m_free;
        // acquire and waitAllFree wait on this one condition with different predicates, so each
        // waiter is woken to check its own.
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

QString UserCollections::TagError::message() const
{
    switch (kind) {
    case Kind::server:
        return QStringLiteral("the tagging server answered HTTP ") + QString::number(status);
    case Kind::other:
        return text;
    case Kind::limit:
        return QStringLiteral("the tagging limit for this device is reached");
    case Kind::rateLimited:
        return QStringLiteral("the tagging server asked us to slow down");
    }
    return text;
}

// Reads seconds. " 2.5 " gives 2.5 and "0" gives no wait at all, while absent text, "abc", "-1"
// and "inf" give the default of 10.
double UserCollections::parseRetryDelay(const std::optional<QString> &text)
{
    if (!text)
        return kDefaultRetryDelay;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return kDefaultRetryDelay;
    return value;
}

double UserCollections::retryDelay()
{
    // Read once, at the first call; a later change of the variable has no effect on this process.
    static const double delay = parseRetryDelay(Environment::value(QStringLiteral("MEME_TAG_RETRY_DELAY")));
    return delay;
}

// Keeps letters, marks and numbers of any script and escapes the rest, ASCII punctuation included:
// "cat 1.png" becomes "cat%201%2Epng". A literal "%" becomes "%25", so the result can be decoded
// without ambiguity.
QString UserCollections::percentEncode(const QString &text)
{
    QString out;
    for (const char32_t scalar : text.toUcs4()) {
        const auto category = QChar::category(scalar);
        // Range tests that lean on the order of QChar's enumerators: marks and numbers form the
        // first block, letters a later one, with separators and control classes between them.
        const bool keep = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other);
        const QString ch = QString::fromUcs4(&scalar, 1);
        if (keep) {
            out += ch;
            continue;
        }
        // Escapes UTF-8 bytes, not characters: U+1F600 becomes "%F0%9F%98%80". The unsigned cast
        // keeps bytes from 0x80 up from being formatted as negative numbers.
        for (const char byte : ch.toUtf8())
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Makes one attempt and sorts the outcome by what the caller can do about it: rateLimited is worth
// repeating, limit ends the whole run, and server and other count as ordinary failures.
UserCollections::TagResult UserCollections::requestTags(const QByteArray &body, const QString &collection,
                                                        const QString &file)
{
    Http::Request request;
    request.method = "POST";
    request.url = appendingPath(DebugFlags::apiURL(), QStringLiteral("v1/import/tag"));
    request.timeoutMs = 90000;
    request.followRedirects = false;
    request.headers = apiHeaders();
    request.headers.append(Http::Header("X-Collection", percentEncode(collection).toUtf8()));
    request.headers.append(Http::Header("X-File", percentEncode(file).toUtf8()));
    request.headers.append(Http::Header("Content-Type", "application/octet-stream"));
    request.body = body;

    const Http::Response response = Http::perform(request);
    if (!response.completed())
        return TagError{TagError::Kind::other, 0, unreachable(response)};
    if (response.status == 200) {
        // With exceptions turned off, a malformed body becomes a discarded value. If decoding
        // yields no tags, the result is a server error carrying status 200.
        const auto body = nlohmann::json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
        if (auto tags = Tags::decode(body))
            return *tags;
        return TagError{TagError::Kind::server, 200, {}};
    }
    if (response.status == 429) {
        // A 429 has two meanings, told apart by the body: the code "device_cap" is final for this
        // device, while anything else, even a body that is not JSON, is a passing slowdown.
        const auto object = jsonObject(response.body);
        if (object && object->value(QLatin1String("code")) == QJsonValue(QStringLiteral("device_cap")))
            return TagError{TagError::Kind::limit, 0, {}};
        return TagError{TagError::Kind::rateLimited, 0, {}};
    }
    return TagError{TagError::Kind::server, response.status, {}};
}

// Repeats only rateLimited answers; success and the other errors return at once. After the fifth
// refusal the rateLimited error itself is returned. It sleeps on the calling thread, so a waiting
// upload keeps its slot.
UserCollections::TagResult UserCollections::requestTagsRetrying(const QByteArray &body, const QString &collection,
                                                                const QString &file)
{
    TagResult result = TagError{}; // overwritten by the first attempt
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        result = requestTags(body, collection, file);
        const auto *error = std::get_if<TagError>(&result);
        if (!error || error->kind != TagError::Kind::rateLimited)
            return result;
        // The wait grows with the attempt: at the default of 10 it is 10, 20, 30 and 40 seconds,
        // 100 in total, with none after the last attempt. Converting a double too large for
        // unsigned long would be undefined, hence the bound.
        if (attempt < kAttempts)
            // Any finite delay is taken as given; only the conversion is bounded.
            QThread::msleep(static_cast<unsigned long>(
                std::min(retryDelay() * attempt * 1000, double(std::numeric_limits<unsigned long>::max() / 2))));
    }
    return result;
}

// Only a png suffix, in either case, is decoded and encoded anew; other files go out byte for
// byte. A file that can't be read or decoded gives nullopt, which tagPending reports as "file
// missing".
std::optional<QByteArray> UserCollections::uploadBody(const QString &id, const QString &file) const
{
    // The store's files are ours: a link planted there, for the file or a
    // folder on its way, is not.
    const auto bytes = LocalFile::readInside(m_root, id + QStringLiteral("/full/") + file, kMaxUploadFile);
    if (!bytes)
        return std::nullopt;
    if (QFileInfo(file).suffix().toLower() != QLatin1String("png"))
        return bytes;
    const QImage image = Images::decode(*bytes);
    if (image.isNull())
        return std::nullopt;
    return encode(image, false);
}

UserCollections::TagRun UserCollections::tagPending(const QString &id, const Progress &progress)
{
    // An unreadable record ends like one with nothing to tag: zero and no error.
    std::optional<Stored> start = read(id);
    if (!start)
        return {0, std::nullopt};
    // Holds positions, not items. They stay valid because the run only fills in tags and never
    // adds, removes or reorders items.
    QList<int> pending;
    for (int i = 0; i < start->items.size(); ++i) {
        if (!start->items[i].tags)
            pending << i;
    }
    if (pending.isEmpty())
        return {0, std::nullopt};

    // Fixed for the run: uploads and progress texts keep this name even if checkpoint finds a new
    // one on disk.
    const QString name = start->name;
    // The run's shared values; read and changed only under m_lock.
    Stored record = *start;
    // consecutive counts failures in the order workers finish, not in item order, and a success
    // sets it back to 0.
    int done = 0, tagged = 0, consecutive = 0;
    // What the record on disk holds: the count the run reports.
    int savedTagged = 0;
    bool unsaved = false;
    std::optional<QString> firstError;
    bool stop = false;

    // Saves the run's copy under the name on disk now, so a rename made
    // during the run survives. Called with m_lock held.
    const auto checkpoint = [&] {
        // Changes a copy, so the name from disk goes into the saved record without touching the
        // shared one.
        Stored copy = record;
        if (const auto current = read(id))
            copy.name = current->name;
        if (save(copy)) {
            savedTagged = tagged;
            unsaved = false;
        } else {
            // savedTagged keeps its last good value. If 25 tags were saved and the save at 30
            // fails, the run reports 25 together with an error.
            unsaved = true;
        }
    };

    Slots uploads(kInFlight);
    for (const int position : pending) {
        // Taken before stop is checked, so a failure that arrives while waiting for a slot still
        // prevents the next upload.
        uploads.acquire();
        Item item;
        {
            std::lock_guard lock(m_lock);
            if (stop) {
                // Without this the slot would stay taken and waitAllFree would never return.
                uploads.release();
                break;
            }
            // Copied under the lock because workers write tags into the same list.
            item = record.items[position];
        }
        // position and item are captured by value since they change with each turn of the loop;
        // the rest is by reference and outlives the worker thanks to waitAllFree.
        Dispatch::async(Dispatch::QoS::utility, [&, position, item] {
            TagResult result = TagError{TagError::Kind::other, 0, QStringLiteral("file missing")};
            if (const auto body = uploadBody(id, item.file))
                result = requestTagsRetrying(*body, name, item.orig);
            {
                std::lock_guard lock(m_lock);
                ++done;
                if (const auto *tags = std::get_if<Tags>(&result)) {
                    record.items[position].tags = *tags;
                    ++tagged;
                    consecutive = 0;
                } else {
                    const TagError &error = std::get<TagError>(result);
                    if (!firstError)
                        firstError = error.message();
                    // The limit stops the run at once, other errors after three in a row. Uploads
                    // already started still finish and are merged.
                    ++consecutive;
                    if (error.kind == TagError::Kind::limit || consecutive >= kStopAfterConsecutive)
                        stop = true;
                }
                // Called on a worker thread with m_lock held, so calls come one at a time and done
                // never goes backwards.
                if (progress) {
                    // One arg() call: a "%2" in the name must stay as typed.
                    progress(QStringLiteral("Tagging %1: %2/%3\u2026")
                                 .arg(name, QString::number(done), QString::number(pending.size())));
                }
                if (done % kCheckpointEvery == 0)
                    checkpoint();
            }
            // The worker's last use of the run's locals, made after m_lock is let go; once all
            // slots are free, tagPending may return and destroy them.
            uploads.release();
        });
    }
    uploads.waitAllFree(kInFlight);
    std::lock_guard lock(m_lock);
    // Saves what came after the last multiple of 25, and tries again if an earlier checkpoint
    // failed.
    checkpoint();
    if (unsaved && !firstError)
        firstError = QStringLiteral("the tags could not be saved");
    return {savedTagged, firstError};
}

// Runs the collections one after another. An error doesn't end the loop: counts add up and the
// first message is kept.
UserCollections::TagRun UserCollections::retryAll(const Progress &progress)
{
    int tagged = 0;
    std::optional<QString> firstError;
    for (const Listed &row : list()) {
        if (row.untagged == 0)
            continue;
        const TagRun run = tagPending(row.id, progress);
        tagged += run.first;
        if (!firstError)
            firstError = run.second;
    }
    return {tagged, firstError};
}

UserCollections::DeleteOutcome UserCollections::deleteCloudData()
{
    Http::Request request;
    request.method = "DELETE";
    request.url = appendingPath(DebugFlags::apiURL(), QStringLiteral("v1/import/data"));
    request.timeoutMs = 30000;
    request.followRedirects = false;
    request.headers = apiHeaders();

    const Http::Response response = Http::perform(request);
    if (!response.completed())
        return {DeleteOutcome::Kind::failed, unreachable(response)};
    // 202 means accepted but not finished, so it is reported apart from deleted.
    if (response.status == 202)
        return {DeleteOutcome::Kind::pending, {}};
    if (response.status != 200)
        return {DeleteOutcome::Kind::failed, QStringLiteral("the server answered HTTP ") + QString::number(response.status)};
    // Only an explicit "deleted": false says the data is still there; a bare
    // 200 means done.
    const auto object = jsonObject(response.body);
    // A missing key reads as undefined, which differs from false, so "{}" or a body that is not
    // JSON still counts as deleted.
    if (object && object->value(QLatin1String("deleted")) == QJsonValue(false))
        return {DeleteOutcome::Kind::failed, QStringLiteral("some of it is still on the server, try again")};
    return {DeleteOutcome::Kind::deleted, {}};
}
