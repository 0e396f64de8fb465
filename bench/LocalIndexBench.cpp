// Keystroke search on the local index, beside the bare FTS5 statement on the
// same file (the floor), at 10,000 and 100,000 records of realistic text;
// then the slowest keystroke while a new catalogue is rebuilt, and the first
// keystroke after opening the file again. Aim: under 16 ms (a frame) for each.
// Prints figures; never fails on a number.
#include "Search/Keystrokes.h"
#include "Search/LocalIndex.h"
#include "Search/RawSearch.h"
#include "support/Resident.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// Order matters: word() draws low positions far more often than high ones, so the front of the
// list turns up most in the records. A word listed twice, such as "boss" or "dog", just has a
// second place to be drawn from.
const char *const kCommon[] = {
    "the", "a", "i", "you", "it", "is", "to", "and", "of", "in", "me", "my", "when", "this", "that", "what", "how",
    "be", "not", "no", "yes", "so", "just", "fine", "everything", "nothing", "all", "we", "they", "he", "she", "on",
    "at", "for", "with", "your", "do", "don't", "can", "can't", "will", "get", "got", "go", "going", "make", "know",
    "think", "see", "look", "want", "need", "time", "day", "today", "work", "real", "ignore", "friday", "monday",
    "weekend", "deploy", "production", "bug", "code", "test", "tests", "meeting", "boss", "client", "change",
    "changes", "request", "deadline", "coffee", "tea", "sleep", "tired", "morning", "night", "cat", "dog", "baby",
    "kid", "guy", "man", "woman", "friend", "friends", "people", "everyone", "nobody", "again", "never", "always",
    "still", "only", "really", "actually", "literally", "very", "much", "more", "less", "better", "worse", "good",
    "bad", "great", "best", "worst", "happy", "sad", "angry", "mad", "crazy", "confused", "surprised", "shocked",
    "excited", "bored", "scared", "proud", "awkward", "success", "fail", "win", "lose", "money", "pay", "rent",
    "food", "pizza", "eat", "drink", "party", "school", "teacher", "student", "exam", "homework", "mom", "dad",
    "brother", "sister", "family", "house", "car", "phone", "computer", "internet", "email", "reply", "message",
    "chat", "call", "online", "game", "games", "play", "player", "level", "boss", "one", "two", "three", "first",
    "last", "new", "old", "big", "small", "little", "long", "short", "high", "low", "hot", "cold", "fire", "water",
    "burning", "room", "dog", "office", "desk", "chair", "screen", "keyboard", "server", "database", "cloud",
    "release", "merge", "conflict", "review", "ticket", "sprint", "manager", "team", "project", "plan", "idea",
    "problem", "solution", "answer", "question", "why", "where", "who", "which", "because", "but", "or", "if",
    "then", "now", "later", "soon", "finally", "wait", "stop", "start", "begin", "end", "done", "ready", "try",
    "trying", "tried", "help", "please", "thanks", "sorry", "okay", "hello", "goodbye", "welcome", "congrats",
    "birthday", "holiday", "vacation", "beach", "summer", "winter", "rain", "snow", "sun", "moon", "star", "world",
    "life", "love", "hate", "like", "feel", "feeling", "mood", "vibe", "energy", "brain", "face", "eyes", "hands",
    "head", "heart", "laugh", "cry", "smile", "scream", "dance", "run", "walk", "jump", "fall", "sit", "stand",
    "watch", "read", "write", "type", "click", "scroll", "post", "share", "meme", "memes", "template", "classic",
    "reaction", "sarcastic", "sarcasm", "irony", "drama", "chaos", "panic", "calm", "dramatic", "epic", "legendary",
    "expectation", "reality", "before", "after", "then", "versus", "choice", "decision", "button", "drake",
    "distracted", "boyfriend", "girlfriend", "galaxy", "brain", "stonks", "doge", "wow", "such", "amaze", "mondays",
};

// make() draws two of these for each record independently, so a record can hold the same emotion
// twice.
const char *const kEmotions[] = {"happy",      "sad",     "angry",   "annoyed",    "confused",  "surprised",
                                 "shocked",    "excited", "bored",   "scared",     "proud",     "awkward",
                                 "smug",       "tired",   "hopeful", "desperate",  "relieved",  "nervous",
                                 "jealous",    "amused",  "disgust", "frustrated", "content",   "nostalgic",
                                 "triumphant", "defeated", "curious", "skeptical", "sarcastic", "overwhelmed"};

// Makes records from a seeded generator. Each make() moves the shared generator on, so a record
// depends on the seed and on the calls before it, not on its number alone: the same catalogue
// comes out only when make() is called in the same order with the same seed.
class Catalogue {
public:
    explicit Catalogue(unsigned seed)
        : rng(seed)
    {
        // A long tail of made-up words beside the common ones, as real
        // catalogues have names, slang and typos.
        const char *syll[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti", "vo", "ze", "qua", "bri", "dre", "fla", "gro",
                              "ple", "sto", "tra", "wen", "yar", "xen", "cor", "mon", "del", "pix", "jun"};
        // The common words go in first, because word() takes a low position in vocab for a
        // frequent word.
        for (const char *w : kCommon)
            vocab << w;
        std::uniform_int_distribution<int> s(0, int(std::size(syll)) - 1), len(2, 4);
        // Each made-up word joins two to four syllables, so none is empty, which titled() relies
        // on. Two of them can come out the same.
        for (int i = 0; i < 6000; ++i) {
            QString w;
            for (int n = len(rng); n > 0; --n)
                w += syll[s(rng)];
            vocab << w;
        }
    }

    Meme make(int i)
    {
        Meme m;
        // Padded with zeros to six digits, so 42 gives "m000042". The number is the only part that
        // varies, so ids are unique within one catalogue, while two catalogues of the same size
        // share all their ids.
        m.id = QString("m%1").arg(i, 6, 10, QChar('0'));
        m.template_ = titled(words(2, 3));
        m.ocr_text = words(4, 14).join(' ');
        m.description = words(8, 20).join(' ');
        m.keywords = words(3, 7);
        // Braces evaluate their elements from left to right, so the draws keep one order and the
        // seed keeps giving the same record. The same holds for the emotions below.
        m.use_cases = {words(2, 4).join(' '), words(2, 4).join(' ')};
        std::uniform_int_distribution<int> e(0, int(std::size(kEmotions)) - 1);
        m.emotions = {kEmotions[e(rng)], kEmotions[e(rng)]};
        m.thumb = "thumbs/" + m.id + ".jpg";
        m.full = "images/" + m.id + ".jpg";
        m.width = 800;
        m.height = 600;
        m.bytes = 120000;
        // The draw is 0 to 9 and only 0 fails the test, so about nine records in ten get a
        // popularity and the rest keep the default.
        if (std::uniform_int_distribution<int>(0, 9)(rng))
            m.popularity = std::uniform_int_distribution<int>(0, 100000)(rng);
        return m;
    }

private:
    // Zipf-like: common words far more often than the tail.
    QString word()
    {
        // Squaring u before using it as an exponent pushes the draws to the front. With 6400
        // words, u = 0.5 gives 6400 to the power 0.25, about 8.9, cut to 8, so position 7: half of
        // all draws land in the first eight words. The clamps keep the position inside the list at
        // both ends.
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        const int n = int(vocab.size());
        const int k = std::min(n - 1, int(std::pow(double(n), u * u)) - 1);
        return vocab[std::max(0, k)];
    }
    // Both bounds are included, and a word can come up more than once in a list.
    QStringList words(int lo, int hi)
    {
        QStringList out;
        for (int n = std::uniform_int_distribution<int>(lo, hi)(rng); n > 0; --n)
            out << word();
        return out;
    }
    // Takes the list by value, so the capitals go into a copy and the words in vocab stay lower
    // case. Each word must have at least one character, since s[0] is written.
    static QString titled(QStringList w)
    {
        for (QString &s : w)
            s[0] = s[0].toUpper();
        return w.join(' ');
    }

    // Shared by the constructor and every make(): adding or removing one draw anywhere changes all
    // records after it.
    std::mt19937 rng;
    QStringList vocab;
};

// Needs values in ascending order and at least one of them. The position is p times the count, cut
// to a whole number: of 10 values, p 0.5 reads position 5 and p 0.95 reads position 9. The clamp
// to the last one lets p be 1.
double percentile(const std::vector<double> &sorted, double p)
{
    const size_t n = sorted.size();
    return sorted[std::min(n - 1, size_t(p * double(n)))];
}

// Wall time of one call, in milliseconds. The callable's result is dropped, so callers carry it
// out through a captured variable.
template <typename Fn>
double timed(Fn fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

// Measures one catalogue size from start to end: build, keystrokes against the bare statement,
// keystrokes during a second rebuild, then reopening. The steps share one file and one index, so
// each relies on the state the one before it left.
void run(int count, const QString &folder)
{
    // A fixed seed, so runs of the same size measure the same records and their figures can be
    // compared.
    Catalogue gen(20260301);
    QList<Meme> memes;
    memes.reserve(count);
    for (int i = 0; i < count; ++i)
        memes << gen.make(i);

    const QString path = folder + QString("/bench-%1.sqlite").arg(count);
    auto index = LocalIndex::open(path);
    if (!index) {
        std::printf("bench: could not open sqlite\n");
        std::exit(1);
    }
    bool built = false;
    // Read once the records exist and the index is open, so the growth printed below comes from
    // the rebuild and not from making the records.
    const double before = residentMB();
    const double rebuildMs = timed([&] { built = index->rebuild(memes, "bench"); });
    std::printf("\n== %d records: rebuild %.1f ms%s, resident memory %.0f -> %.0f MB\n", count, rebuildMs,
                built ? "" : " (FAILED)", before, residentMB());

    const QStringList keystrokes = Keystrokes::typed();

    RawSearch floor(path);
    constexpr int rounds = 7;
    // One inner list per keystroke, holding one time per round. The warming round adds none.
    std::vector<std::vector<double>> ours(size_t(keystrokes.size())), raw(size_t(keystrokes.size()));
    int differ = 0;
    for (int r = -1; r < rounds; ++r) { // round -1 warms the caches
        for (qsizetype k = 0; k < keystrokes.size(); ++k) {
            const QString &text = keystrokes[k];
            QStringList a, b;
            const double o = timed([&] { a = index->search(text, 60); });
            const double f = timed([&] { b = floor.search(text, 60); });
            // Answers are compared in the warming round alone, as the records stay the same
            // through all rounds. The comparison covers order as well as content, so the same ids
            // ranked differently count as a difference.
            if (r < 0) {
                differ += a != b;
                continue;
            }
            ours[size_t(k)].push_back(o);
            raw[size_t(k)].push_back(f);
        }
    }

    // Each keystroke's figure is its median over the rounds.
    auto medians = [](std::vector<std::vector<double>> &all) {
        // Sorts each inner list in place and takes the middle: of 7 rounds, position 3. With an
        // odd number of rounds that is the true median, and one disturbed round does not move it
        // far.
        std::vector<double> out;
        for (auto &v : all) {
            std::sort(v.begin(), v.end());
            out.push_back(v[v.size() / 2]);
        }
        return out;
    };
    const std::vector<double> perOurs = medians(ours), perRaw = medians(raw);
    // Sorted copies for the percentiles. perOurs and perRaw keep the order of the keystrokes,
    // which the list of the slowest below needs to find each text again.
    std::vector<double> so = perOurs, sr = perRaw;
    std::sort(so.begin(), so.end());
    std::sort(sr.begin(), sr.end());
    auto line = [](const char *label, const std::vector<double> &s) {
        std::printf("%-10s p50 %8.3f ms   p95 %8.3f ms   max %8.3f ms\n", label, percentile(s, 0.5), percentile(s, 0.95),
                    s.back());
    };
    std::printf("%lld keystrokes, limit 60, median of %d rounds each; results %s\n", (long long)keystrokes.size(),
                rounds, differ ? "DIFFER from the bare statement" : "identical to the bare statement");
    line("search", so);
    line("bare fts5", sr);
    // Ratios of the two percentiles, not percentiles of a ratio per keystroke: the p95 of one side
    // may belong to another text than the p95 of the other.
    std::printf("ratio      p50 %8.2fx      p95 %8.2fx      max %8.2fx\n", percentile(so, 0.5) / percentile(sr, 0.5),
                percentile(so, 0.95) / percentile(sr, 0.95), so.back() / sr.back());

    // Keystroke positions sorted by their time, slowest first, so text, time and bare time can all
    // be looked up by one position.
    std::vector<qsizetype> order(size_t(keystrokes.size()));
    for (qsizetype k = 0; k < keystrokes.size(); ++k)
        order[size_t(k)] = k;
    std::sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) { return perOurs[size_t(x)] > perOurs[size_t(y)]; });
    std::printf("slowest:\n");
    // Needs at least five keystrokes. The search in the last argument only counts the hits and is
    // not timed.
    for (int i = 0; i < 5; ++i) {
        const qsizetype k = order[size_t(i)];
        std::printf("  %-16s search %8.3f ms   bare %8.3f ms   (%lld hits)\n",
                    ('"' + keystrokes[k] + '"').toUtf8().constData(), perOurs[size_t(k)], perRaw[size_t(k)],
                    (long long)index->search(keystrokes[k], 60).size());
    }

    // A new catalogue arrives while the user types: every keystroke during
    // the rebuild, the slowest of them.
    Catalogue next(20260302);
    // Made in full before the thread starts, so the time of making records falls into neither the
    // rebuild nor the searches. The ids are the ones already stored, with other texts under them.
    QList<Meme> fresh;
    fresh.reserve(count);
    for (int i = 0; i < count; ++i)
        fresh << next.make(i);
    // Atomic because the thread sets it while the loop below reads it. The plain double beside it
    // is read only after join(), which makes the thread's write visible.
    std::atomic<bool> rebuilt = false;
    double secondRebuildMs = 0;
    // The thread works on locals by reference, index and fresh among them, so it must be joined
    // before either is released.
    std::thread rebuilder([&] {
        secondRebuildMs = timed([&] { index->rebuild(fresh, "bench-2"); });
        rebuilt = true;
    });
    double longest = 0;
    long long during = 0;
    // Goes round the keystrokes again and again until the flag is set, so the number of searches
    // depends on how long the rebuild takes. The last search may end a little after it.
    for (qsizetype k = 0; !rebuilt; k = (k + 1) % keystrokes.size(), ++during)
        longest = std::max(longest, timed([&] { index->search(keystrokes[k], 60); }));
    rebuilder.join();
    std::printf("during a rebuild (%.1f ms): %lld searches, longest %.3f ms\n", secondRebuildMs, during, longest);

    // A cold start: the file opened again, the first keystroke at once. The
    // catalogues are let go first, so the memory figure is the index's.
    index.reset();
    memes = {};
    fresh = {};
    // Freed heap memory can stay with the process; handing it back to the system keeps the
    // released records out of the resident figure below.
    malloc_trim(0);
    QStringList first;
    const double openMs = timed([&] { index = LocalIndex::open(path); });
    // Searched at once, with no wait after opening, so whatever the index has not prepared by then
    // is part of this figure.
    const double firstMs = timed([&] { first = index->search("d", 60); });
    std::printf("after opening (%.1f ms): first search %.3f ms (%lld hits, %s), resident memory %.0f MB\n", openMs,
                firstMs, (long long)first.size(), index->searchesInMemory() ? "in memory" : "by SQLite", residentMB());
    qsizetype cached = 0;
    // No stored catalogue counts as 0 records. The handle to it is let go inside the timed call.
    const double cachedMs = timed([&] { const auto catalogue = index->loadCached();
        cached = catalogue ? catalogue->size() : 0; });
    std::printf("stored records read and checked: %.1f ms (%lld records)\n", cachedMs, (long long)cached);
    index.reset();
    // SQLite in WAL mode keeps two more files beside the database, and all three must go together.
    // A size given twice on the command line uses the same path again, and so starts from an empty
    // file.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
}

} // namespace

int main(int argc, char **argv)
{
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array. folder
    // points into it.
    char tmpl[] = "/tmp/quodlin-bench-XXXXXX";
    const char *folder = mkdtemp(tmpl);
    if (!folder) {
        std::printf("bench: no temporary folder\n");
        return 1;
    }
    std::vector<int> sizes;
    // atoi gives 0 for text that is no number, and sizes of 0 or less are skipped below. Such an
    // argument still counts as given, so the default sizes are not used in its place.
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    for (int n : sizes)
        if (n > 0)
            run(n, QString::fromUtf8(folder));
    QDir(QString::fromUtf8(folder)).removeRecursively();
    return 0;
}
