#pragma once
// A store talking to a loopback server, with its cache folders in a private
// temporary folder, a movable clock, captured system-log lines and event-log
// readers.
#include "EventLog/Metrics.h"
#include "Platform/Environment.h"
#include "Platform/SerialQueue.h"
#include "Platform/SystemLog.h"
#include "Store/MemeStore.h"
#include "support/Events.h"
#include "support/FakeServer.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

class TestStore : public MemeStore
{
public:
    using MemeStore::MemeStore;
    qint64 clockOffsetMs = 0;

protected:
    // The clock keeps running and is only shifted: an offset of 86'400'000 puts the store one day
    // ahead. Code that reads the time without now() does not see the shift.
    QDateTime now() const override { return MemeStore::now().addMSecs(clockOffsetMs); }
};

// Holds the server's answers for chosen paths until the test opens them.
class Gates
{
public:
    Gates() : m_state(std::make_shared<State>()) {}
    // Handlers that are still blocked could otherwise wait forever, since nobody could open their
    // paths any more.
    ~Gates() { openAll(); }

    void hold(const QString &path)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->held[path] = true;
    }
    void open(const QString &path)
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->held[path] = false;
        }
        // Handlers for different paths share one condition variable, so all are woken and each
        // checks its own path; waking just one might pick a path that is still held.
        m_state->wake.notify_all();
    }
    void openAll()
    {
        {
            std::lock_guard lock(m_state->mutex);
            // Opens the paths named so far. A later hold() closes its path again.
            for (auto &entry : m_state->held)
                entry.second = false;
        }
        m_state->wake.notify_all();
    }
    // A handler for FakeServer::setHandler: waits while the path is held,
    // then answers with the reply the function gives.
    std::function<FakeServer::Reply(const FakeServer::Received &)>
    handler(std::function<FakeServer::Reply(const QString &path)> answer)
    {
        // Captures the shared state and not this, so a running handler does not depend on the
        // Gates object staying alive.
        return [state = m_state, answer](const FakeServer::Received &received) {
            std::unique_lock lock(state->mutex);
            // A path nobody held is inserted as false and passes at once, as does one opened
            // before its request arrived.
            state->wake.wait(lock, [&] { return !state->held[received.path]; });
            // The answer function runs without the lock, so it may take its time or use the gates
            // itself.
            lock.unlock();
            return answer(received.path);
        };
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::map<QString, bool> held;
    };
    std::shared_ptr<State> m_state;
};

// Holds a store's check queue until released: a full image that arrives
// meanwhile waits for its check under a private name in the cache folder.
class HeldChecks
{
public:
    explicit HeldChecks(SerialQueue &queue) : m_state(std::make_shared<State>())
    {
        queue.async([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->released; });
        });
    }
    ~HeldChecks() { release(); }
    HeldChecks(const HeldChecks &) = delete;
    HeldChecks &operator=(const HeldChecks &) = delete;

    void release()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->released = true;
        }
        m_state->wake.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

inline QByteArray imageBytes(const char *format, QColor color = Qt::red, QSize size = {8, 6})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Every file in a folder, hidden ones too.
inline QStringList cacheFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// An empty thumb becomes a default path: id "cat" gives "thumbs/cat_t.jpg". A test that needs an
// empty thumbnail path has to set the field afterwards.
inline Meme memeFor(const QString &id, const QString &full, const QString &thumb = {}, qint64 bytes = 0)
{
    Meme meme;
    meme.id = id;
    meme.template_ = QStringLiteral("Template ") + id;
    meme.full = full;
    meme.thumb = thumb.isEmpty() ? QStringLiteral("thumbs/") + id + QStringLiteral("_t.jpg") : thumb;
    meme.width = 8;
    meme.height = 6;
    meme.bytes = bytes;
    return meme;
}


class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        Environment::setForTesting(QHash<QString, QString>{{QStringLiteral("MEME_SERVER"), server.url().toString()}});
        SystemLog::setCapture([this](const QString &line) {
            std::lock_guard lock(logMutex);
            logLines.append(line);
        });
        // Deleting on the metrics queue keeps the removal in line with writes queued there, and
        // waiting for it means the test starts without events from an earlier one.
        Metrics::queue().sync([] { QFile::remove(Metrics::url()); });
        makeStore();
    }

    void TearDown() override
    {
        gates.openAll();
        store.reset();
        // A request still being answered would run a test's handler after
        // the test's own members are gone.
        server.stop();
        SystemLog::setCapture({});
        Environment::setForTesting(std::nullopt);
    }

    void makeStore(int idleMs = 10000)
    {
        StoreTimeouts timeouts;
        timeouts.idleMs = idleMs;
        makeStore(timeouts);
    }
    void makeStore(StoreTimeouts timeouts)
    {
        store.reset();
        store = std::make_unique<TestStore>(cacheDir(), timeouts);
    }

    QString cacheDir() const { return tmp.path() + QStringLiteral("/full"); }
    // The files a download waiting for its check is held under.
    QStringList uncheckedFiles() const { return cacheFiles(cacheDir()).filter(QStringLiteral(".unchecked-")); }
    QString thumbDir() const { return tmp.path() + QStringLiteral("/thumbs"); }

    QStringList systemLog()
    {
        std::lock_guard lock(logMutex);
        return logLines;
    }

    // Lets queued work and the loopback exchange run; used only where a test
    // shows that something does NOT happen.
    static void settle(int ms = 300)
    {
        // The condition is never true, so the spin lasts the full time.
        spinUntil([] { return false; }, ms);
    }

    template<typename T>
    struct Result
    {
        bool done = false;
        T value;
    };

    std::shared_ptr<Result<std::optional<QUrl>>> ensure(const Meme &meme)
    {
        auto result = std::make_shared<Result<std::optional<QUrl>>>();
        store->ensureFull(meme, [result](std::optional<QUrl> url) {
            result->done = true;
            result->value = url;
        });
        return result;
    }

    // Members are destroyed from the bottom up, so the gates open before the server is torn down.
    FakeServer server;
    Gates gates;
    QTemporaryDir tmp;
    std::unique_ptr<TestStore> store;
    std::mutex logMutex;
    QStringList logLines;
};
