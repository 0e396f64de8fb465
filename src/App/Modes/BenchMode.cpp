/*
 * Times each typed keystroke against the in-memory engine, a freshly built SQLite index and a bare
 * statement on that same file, then sends the fixed cloud queries one at a time. The run starts
 * with an asynchronous catalogue load under a deadline; the local timings follow in one go inside
 * the load's callback, and the cloud part chains from answer to answer. It ends with 1 when the
 * catalogue, SQLite or a deadline fails, and with 0 when no cloud is configured or the last query
 * has answered.
 */
#include "App/Modes/Modes.h"

#include "App/AppDelegate.h"
#include "App/Modes/Bench.h"
#include "App/Modes/BenchDeadline.h"
#include "App/Modes/ModeOutput.h"
#include "Settings/DebugFlags.h"
#include "Platform/Defaults.h"
#include "Platform/Elapsed.h"
#include "Search/Keystrokes.h"
#include "Search/LocalIndex.h"
#include "Search/RawSearch.h"
#include "Search/RemoteSearch.h"
#include "Search/SearchEngine.h"
#include "Store/MemeStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Three of them misspelled, as users type.
const char *const kCloudQueries[] = {"deploi", "distrcated", "mondey mornig", "coffee", "zzzz"};
// The same limit goes into all three local timings, or their figures could not be compared.
constexpr int kLimit = 60;
constexpr int kLoadDeadlineMs = 120'000;
// The client's own time-out ends a query first; this catches a lost answer.
constexpr int kCloudDeadlineMs = 4 * RemoteSearch::timeoutMs;

// Picks a value by rank, without interpolation: of 50 times, p 0.95 gives 47.5, cut to index 47,
// and the min keeps p 1.0 on the last one. The list must be ascending and hold at least one value,
// as even index 0 is out of range on an empty one.
double percentile(const std::vector<double> &sorted, double p)
{
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

// Each keystroke once, as the picker asks: cut into tokens, then searched.
// Unrounded: a keystroke takes well under the tenth of a millisecond that
// the printed figures keep.
std::vector<double> timed(const QStringList &texts, const std::function<void(const SearchText &)> &search)
{
    std::vector<double> ms;
    ms.reserve(size_t(texts.size()));
    for (const QString &text : texts) {
        // The clock starts before the SearchText is built, so the cutting is part of the figure.
        const auto since = Clock::now();
        search(SearchText(text));
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - since).count());
    }
    // percentile() and the maximum taken with back() rely on ascending order. After this, entry i
    // no longer belongs to text i.
    std::sort(ms.begin(), ms.end());
    return ms;
}

void report(const QString &label, qsizetype entries, const std::vector<double> &sorted)
{
    ModeOutput::print(QStringLiteral("bench ") + label + QStringLiteral(": ") + QString::number(entries)
                      + QStringLiteral(" entries, ") + QString::number(sorted.size()) + QStringLiteral(" keystrokes: p50 ")
                      + Bench::duration(percentile(sorted, 0.5)) + QStringLiteral(", p95 ")
                      + Bench::duration(percentile(sorted, 0.95)) + QStringLiteral(", max ")
                      + Bench::duration(sorted.back()));
}

class SearchBench : public QObject
{
public:
    // The object has to outlive start(), because the catalogue arrives later. The store is its
    // parent and deletes it, so a plain reference to the store is enough.
    explicit SearchBench(MemeStore &store)
        : QObject(&store)
        , m_store(store)
    {
    }

    void start()
    {
        m_deadline.arm(kLoadDeadlineMs, QStringLiteral("bench: timed out loading the catalogue"));
        m_store.loadIndex(true, [this](std::shared_ptr<const MemeCatalogue> memes, std::optional<QString> signature) {
            // Stopped before the local timings, which block the event loop: a clock still running
            // would expire meanwhile and end the process at the next return to the loop.
            m_deadline.disarm();
            loaded(memes ? std::optional(memes->memes()) : std::nullopt, signature);
        });
    }

private:
    void loaded(const std::optional<QList<Meme>> &memes, const std::optional<QString> &signature)
    {
        // The catalogue alone is not enough, since the index rebuild takes the signature as well.
        if (!memes || !signature) {
            ModeOutput::print(QStringLiteral("bench: index failed to load (is the development server running? "
                                             "bash scripts/devserver.sh starts it)"));
            ModeOutput::end(1);
            return;
        }
        const QStringList texts = Keystrokes::typed();
        const SearchEngine engine(*memes);
        report(QStringLiteral("in-memory"), memes->size(),
               timed(texts, [&](const SearchText &text) { engine.search(text, kLimit); }));
        if (!timeIndex(*memes, *signature, texts)) {
            ModeOutput::print(QStringLiteral("bench: could not open sqlite"));
            ModeOutput::end(1);
            return;
        }
        // Without a configured cloud the local figures count as a complete run, hence status 0
        // below.
        m_remote = RemoteSearch::meilisearch(DebugFlags::searchURL(), DebugFlags::searchKey());
        if (!m_remote) {
            ModeOutput::print(QStringLiteral("bench cloud: not configured (set \"searchURL\" and \"searchKey\" in ")
                              + Defaults::standard().filePath() + QLatin1Char(')'));
            ModeOutput::end(0);
            return;
        }
        askCloud(0);
    }

    // The full-text index, then the bare statement on the same file: the
    // floor our search is held against.
    bool timeIndex(const QList<Meme> &memes, const QString &signature, const QStringList &texts)
    {
        // A private folder: the file and its -wal and -shm go together.
        QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quodlin-bench-XXXXXX")));
        // A folder that could not be made is reported like a database that does not open: the
        // caller prints one message for both and ends with 1.
        if (!folder.isValid())
            return false;
        const QString path = folder.filePath(QStringLiteral("bench.sqlite"));
        // Declared after the folder, as is raw, so both are released before the folder's
        // destructor removes the files.
        std::shared_ptr<LocalIndex> index = LocalIndex::open(path);
        if (!index)
            return false;
        const auto since = Clock::now();
        index->rebuild(memes, signature);
        ModeOutput::print(QStringLiteral("bench fts5 rebuild: ") + Bench::ms(Elapsed::msSince(since))
                          + QStringLiteral(" ms for ") + QString::number(memes.size()) + QStringLiteral(" entries"));
        // The rebuild is timed on its own above, so these figures hold searches only. The bare run
        // below gets the same texts, limit and file.
        const std::vector<double> ours =
            timed(texts, [&](const SearchText &text) { index->search(text, kLimit); });
        report(QStringLiteral("fts5     "), memes.size(), ours);
        RawSearch raw(path);
        const std::vector<double> peer = timed(texts, [&](const SearchText &text) { raw.search(text, kLimit); });
        report(QStringLiteral("fts5 bare"), memes.size(), peer);
        // Each list was sorted by itself, so a ratio sets percentile against percentile, and the
        // two times may come from different keystrokes.
        ModeOutput::print(QStringLiteral("bench fts5 / bare: p50 ") + Bench::ratio(percentile(ours, 0.5), percentile(peer, 0.5))
                          + QStringLiteral(", p95 ") + Bench::ratio(percentile(ours, 0.95), percentile(peer, 0.95))
                          + QStringLiteral(", max ") + Bench::ratio(ours.back(), peer.back()));
        return true;
    }

    // One query after the other, each when the previous one has answered.
    void askCloud(size_t next)
    {
        // The index after the last query ends the chain, and with it the process.
        if (next == std::size(kCloudQueries)) {
            ModeOutput::end(0);
            return;
        }
        const QString query = QString::fromUtf8(kCloudQueries[next]);
        // Armed anew for each query, so the limit applies to one answer and not to the whole
        // series.
        m_deadline.arm(kCloudDeadlineMs, QStringLiteral("bench cloud: ") + query + QStringLiteral(": timed out"));
        // The query and its index are captured by value, because this call has returned by the
        // time a late answer comes in.
        m_remote->search(query, false, [this, query, next](std::optional<QList<Meme>> hits, double ms) {
            m_deadline.disarm();
            // Padded or cut to 14 columns so that the results line up: "mondey mornig" has 13
            // characters and gets one blank.
            QString line = QStringLiteral("bench cloud: ") + query.leftJustified(14, QLatin1Char(' '), true)
                + QLatin1Char(' ');
            // A failed query is printed and the chain goes on; it does not change the final
            // status.
            if (!hits) {
                line += QStringLiteral("FAILED in ") + Bench::ms(ms) + QStringLiteral(" ms");
            } else {
                line += QString::number(hits->size()) + QStringLiteral(" hits in ") + Bench::ms(ms) + QStringLiteral(" ms");
                // An empty list is a valid answer and has no first().
                if (!hits->isEmpty())
                    line += QStringLiteral(", top: ") + hits->first().template_;
            }
            ModeOutput::print(line);
            askCloud(next + 1);
        });
    }

    MemeStore &m_store;
    BenchDeadline m_deadline;
    // Empty until the local timings are done. Held as a member because the answers arrive after
    // loaded() has returned.
    std::unique_ptr<RemoteSearch> m_remote;
};

}

void Bench::run(MemeStore &store)
{
    (new SearchBench(store))->start();
}

void Modes::bench(AppDelegate &app, const QStringList &)
{
    Bench::run(app.store());
}
