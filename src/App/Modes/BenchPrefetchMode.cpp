/*
 * Measures how soon images are ready under different prefetch settings of the store: part A asks
 * for one image while a prefetch runs, part B only waits for the first and third. Timers and
 * callbacks carry the control: the loaded catalogue supplies the images, a plain fetch is taken as
 * reference, then drag() and wait() step through their tables, and peer() prints the reference and
 * ends. Each scenario goes through begin(), which empties the cache, so the store must be one
 * whose cache may be lost. The scenarios share one poll timer, clock and deadline and must not
 * overlap.
 */
#include "App/Modes/Modes.h"

#include "App/AppDelegate.h"
#include "App/Modes/Bench.h"
#include "App/Modes/BenchDeadline.h"
#include "App/Modes/ModeOutput.h"
#include "App/Modes/PlainFetch.h"
#include "Platform/Elapsed.h"
#include "Platform/UrlPath.h"
#include "Store/MemeStore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <array>

#include <chrono>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

struct Scenario
{
    const char *label;
    int maxConcurrentPrefetch;
    bool preemptOnDemand;
};

const Scenario kDrag[] = {
    {"old (12 parallel, no priority)", 12, false},
    {"new (2 at a time, drag gets full bandwidth)", 2, true},
};
const Scenario kWait[] = {
    {"12 parallel (old)", 12, false},
    {" 3 parallel     ", 3, true},
    {" 2 parallel     ", 2, true},
    {" 1 at a time    ", 1, true},
};

constexpr int kImages = 12;
constexpr int kDragTarget = 9; // the tenth
// The heading printed in loaded() spells this out as 0.3 s, so the two change together.
constexpr int kDragAfterMs = 300;
// Also the grain of the times found by polling: an image cached 310 ms after the start is noticed
// at about 350 ms.
constexpr int kPollMs = 50;
constexpr int kLoadDeadlineMs = 120'000;
constexpr int kScenarioDeadlineMs = 120'000;

class PrefetchBench : public QObject
{
public:
    explicit PrefetchBench(MemeStore &store)
        : QObject(&store)
        , m_store(store)
    {
        m_poll.setInterval(kPollMs);
    }

    void start()
    {
        m_deadline.arm(kLoadDeadlineMs, QStringLiteral("bench-prefetch: timed out loading the catalogue"));
        // The signature is left unnamed, since no index is built here.
        m_store.loadIndex(false, [this](std::shared_ptr<const MemeCatalogue> memes, std::optional<QString>) {
            m_deadline.disarm();
            loaded(memes ? std::optional(memes->memes()) : std::nullopt);
        });
    }

private:
    void loaded(const std::optional<QList<Meme>> &memes)
    {
        if (!memes) {
            ModeOutput::print(QStringLiteral("bench: index failed to load (is the development server running? "
                                             "bash scripts/devserver.sh starts it)"));
            ModeOutput::end(1);
            return;
        }
        for (const Meme &meme : *memes) {
            // Takes the first twelve matches in catalogue order, so that runs on the same
            // catalogue measure the same images.
            if (meme.width < 2000 && m_images.size() < kImages)
                m_images.append(meme);
        }
        // Ten images are needed for kDragTarget to be a valid index. That also covers indexes 0
        // and 2, which wait() and peer() read, and keeps the average below from dividing by zero.
        if (m_images.size() <= kDragTarget) {
            ModeOutput::print(QStringLiteral("bench-prefetch: ") + QString::number(m_images.size())
                              + QStringLiteral(" test images (records narrower than 2000 px); at least ")
                              + QString::number(kDragTarget + 1) + QStringLiteral(" are needed"));
            ModeOutput::end(1);
            return;
        }
        // The result is stored before the first scenario begins. An error in it does not stop the
        // run here; peer() reports it at the end.
        fetchPeer();
        qint64 total = 0;
        for (const Meme &meme : std::as_const(m_images))
            total += meme.bytes;
        const Meme &target = m_images[kDragTarget];
        // Whole-number division, with 1000 bytes to the KB: 12 images of 1,830,500 bytes together
        // print as avg 152.
        ModeOutput::print(QStringLiteral("bench-prefetch: ") + QString::number(m_images.size())
                          + QStringLiteral(" images, avg ") + QString::number(total / m_images.size() / 1000)
                          + QStringLiteral(" KB; drag target ") + target.id + QStringLiteral(" (")
                          + QString::number(target.bytes / 1000) + QStringLiteral(" KB), asked 0.3 s after open"));
        ModeOutput::print(QStringLiteral("A) user drags an image that is not cached yet:"));
        drag(0);
    }

    // Empties the cache, applies the scenario and asks for every test image.
    void begin(const Scenario &scenario)
    {
        m_deadline.arm(kScenarioDeadlineMs, QStringLiteral("  ") + QLatin1String(scenario.label)
                                                + QStringLiteral(": timed out"));
        // The cache is emptied and the settings are in place before the clock starts, and the
        // clock starts before prefetch(), so the time covers the requests and nothing else.
        m_store.clearCache();
        m_store.maxConcurrentPrefetch = scenario.maxConcurrentPrefetch;
        m_store.preemptOnDemand = scenario.preemptOnDemand;
        m_start = Clock::now();
        m_store.prefetch(m_images);
        // Drops the previous scenario's handler from the shared timer. Otherwise the handlers
        // would pile up, and in part B an old one, with both its times set, would print its row
        // and move on again. This is why the callers connect their own handler after begin().
        m_poll.disconnect(this);
    }

    bool cached(qsizetype at) const { return m_store.cachedFullURL(m_images[at]).has_value(); }

    void drag(size_t next)
    {
        if (next == std::size(kDrag)) {
            ModeOutput::print(QStringLiteral("B) user waits (no drag), time until the first results are ready:"));
            wait(0);
            return;
        }
        const Scenario &scenario = kDrag[next];
        begin(scenario);
        // Shared by the poll handler, which sets it, and the on-demand callback, which prints it;
        // both run after drag() has returned.
        auto first = std::make_shared<std::optional<double>>();
        connect(&m_poll, &QTimer::timeout, this, [this, first] {
            if (!*first && cached(0))
                *first = Elapsed::msSince(m_start);
        });
        m_poll.start();
        // Gives the prefetch a head start, so that the request meets downloads under way. The drag
        // time counts from asked and not from m_start, so this delay is not part of it.
        QTimer::singleShot(kDragAfterMs, this, [this, first, next, label = QLatin1String(scenario.label)] {
            const auto asked = Clock::now();
            m_store.ensureFull(m_images[kDragTarget], [this, first, next, label, asked](std::optional<QUrl> file) {
                m_poll.stop();
                m_deadline.disarm();
                // The target may be there before a tick has seen the first image; the row then
                // shows n/a.
                const QString firstText = *first ? Bench::ms(**first) + QStringLiteral(" ms") : QStringLiteral("n/a");
                const QString dragText = (file ? QStringLiteral("drag target ready after ")
                                               : QStringLiteral("drag target FAILED after "))
                    + Bench::ms(Elapsed::msSince(asked)) + QStringLiteral(" ms");
                // Remembered for the exit status; the remaining scenarios still run.
                m_failed = m_failed || !file;
                ModeOutput::print(QStringLiteral("  ") + label + QStringLiteral(": first result ready after ")
                                  + firstText + QStringLiteral("; ") + dragText);
                // Not inside the store's completion: the next scenario empties its cache.
                QTimer::singleShot(0, this, [this, next] { drag(next + 1); });
            });
        });
    }

    void wait(size_t next)
    {
        if (next == std::size(kWait)) {
            peer();
            return;
        }
        const Scenario &scenario = kWait[next];
        begin(scenario);
        // Slot 0 stands for image 0 and slot 1 for image 2, by way of i * 2 below; the printed row
        // calls them #1 and #3.
        auto ready = std::make_shared<std::array<std::optional<double>, 2>>();
        connect(&m_poll, &QTimer::timeout, this, [this, ready, next, label = QLatin1String(scenario.label)] {
            // One reading for both slots, so two images found on the same tick get the same time.
            const double now = Elapsed::msSince(m_start);
            for (int i = 0; i < 2; ++i) {
                if (!(*ready)[i] && cached(i * 2))
                    (*ready)[i] = now;
            }
            // Keeps polling until both are there. If one does not arrive, the scenario's deadline
            // ends the process.
            if (!(*ready)[0] || !(*ready)[1])
                return;
            // Stopped before the next scenario is queued, so that no further tick prints this row
            // again.
            m_poll.stop();
            m_deadline.disarm();
            ModeOutput::print(QStringLiteral("  ") + label + QStringLiteral(": result #1 ready after ")
                              + Bench::ms(*(*ready)[0]) + QStringLiteral(" ms, #3 after ") + Bench::ms(*(*ready)[1])
                              + QStringLiteral(" ms"));
            // Queued and not called directly, so that begin() cuts this handler's connection only
            // after the handler has returned.
            QTimer::singleShot(0, this, [this, next] { wait(next + 1); });
        });
        m_poll.start();
    }

    // The same files with nothing in between: what the network alone allows.
    // Fetched before the scenarios, while no connection of the store's holds
    // the server's workers; printed after them.
    void fetchPeer()
    {
        QList<QUrl> urls;
        for (const Meme &meme : std::as_const(m_images))
            urls.append(appendingPath(m_store.base(), meme.full));
        m_peer = PlainFetch::all(urls, kScenarioDeadlineMs);
    }

    void peer()
    {
        // doneMs is read by image index, which relies on its keeping the order of the URLs;
        // fetchPeer() lists them in the order of m_images.
        const PlainFetch::Result &fetched = m_peer;
        const QString label = QStringLiteral("  plain curl, ") + QString::number(m_images.size())
            + QStringLiteral(" parallel (peer)");
        if (!fetched.error.isEmpty()) {
            ModeOutput::print(label + QStringLiteral(": FAILED (") + fetched.error + QLatin1Char(')'));
            m_failed = true;
        } else {
            double all = 0;
            // Parallel downloads need not finish in list order, so the total is the largest time
            // and not the last one.
            for (double ms : fetched.doneMs)
                all = std::max(all, ms);
            ModeOutput::print(label + QStringLiteral(": result #1 ready after ") + Bench::ms(fetched.doneMs[0])
                              + QStringLiteral(" ms, #3 after ") + Bench::ms(fetched.doneMs[2])
                              + QStringLiteral(" ms; drag target after ") + Bench::ms(fetched.doneMs[kDragTarget])
                              + QStringLiteral(" ms, all after ") + Bench::ms(all) + QStringLiteral(" ms"));
        }
        m_store.clearCache();
        // Status 1 if a drag target or the plain fetch failed in any part of the run; a deadline
        // that passes ends the process earlier.
        ModeOutput::end(m_failed ? 1 : 0);
    }

    MemeStore &m_store;
    BenchDeadline m_deadline;
    QTimer m_poll;
    QList<Meme> m_images;
    PlainFetch::Result m_peer;
    Clock::time_point m_start;
    bool m_failed = false;
};

}

void Bench::prefetch(MemeStore &store)
{
    (new PrefetchBench(store))->start();
}

void Modes::benchPrefetch(AppDelegate &app, const QStringList &)
{
    // A store of its own in a private folder, so the user's image cache is
    // never emptied; the folder goes when the process ends.
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quodlin-bench-XXXXXX")));
    if (!folder.isValid()) {
        ModeOutput::print(QStringLiteral("bench-prefetch: no temporary folder"));
        ModeOutput::end(1);
        return;
    }
    // Made on the heap, because the benchmark goes on from the event loop after this function has
    // returned.
    Bench::prefetch(*new MemeStore(folder.filePath(QStringLiteral("full")), {}, &app));
}
