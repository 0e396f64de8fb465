// The in-memory copy must rank exactly as the full-text statement does: every
// score, every tie and the popularity and table order behind them.
#include "Search/LocalIndex.h"
#include "Search/RawSearch.h"

#include "support/Spin.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

namespace {

// Few words and few popularity values, so that many rows tie exactly.
QList<Meme> catalogue(int count, unsigned seed)
{
    // The words share prefixes (cat, cats, catch) and bring in accents, several scripts,
    // separators and combining marks, so both searches have to split and fold words alike.
    const char *const vocab[] = {"cat",   "cats",  "catch", "dog",     "deploy", "friday", "fine",  "this", "is",
                                 "the",   "a",     "an",    "monday",  "coffee", "client", "change", "zebra",
                                 "Καφές", "καφε",  "ёлка",  "Йогурт",  "Crème",  "brûlée", "l'été", "snake_case",
                                 "co-op", "日本語", "😀",    "x²",      "Ⓐbc",    "ǅemal", "straße", "IJssel",
                                 "naïve", "e\u0301te\u0301"};
    // A fixed seed gives the same catalogue on every run of a build. The standard leaves the
    // algorithm of the distributions open, so another standard library may draw other words.
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
        QStringList out;
        // Both bounds are included and words may repeat. A lower bound of 0 leaves some fields
        // empty.
        for (int n = std::uniform_int_distribution<int>(lo, hi)(rng); n > 0; --n)
            out << QString::fromUtf8(vocab[std::uniform_int_distribution<size_t>(0, std::size(vocab) - 1)(rng)]);
        return out;
    };
    // Covers a missing, a zero and a negative popularity, and one too large for 32 bits.
    const std::optional<std::int64_t> pops[] = {std::nullopt, 0, 1, 2, 5, -3, 9000000000LL};
    QList<Meme> out;
    // Row 5 gets the id m4 and row 102 gets m101, so a repeated id directly follows the row that
    // had it first.
    for (int i = 0; i < count; ++i) {
        Meme m;
        // Now and then an id comes twice, as a careless catalogue may have it.
        m.id = QString("m%1").arg(i % 97 == 5 ? i - 1 : i);
        m.template_ = pick(0, 2).join(' ');
        m.ocr_text = pick(0, 4).join(' ');
        m.description = pick(0, 5).join(' ');
        m.keywords = pick(0, 3);
        m.use_cases = pick(0, 2);
        m.emotions = pick(0, 2);
        m.thumb = "t";
        m.full = "f.png";
        m.popularity = pops[std::uniform_int_distribution<size_t>(0, std::size(pops) - 1)(rng)];
        out << m;
    }
    return out;
}

QStringList queries()
{
    QStringList out;
    for (const char *q : {"deploy fri", "this is fine", "cat", "Καφές", "ёлка", "creme brulee", "l'été", "snake",
                          "co op", "日本", "x²", "Ⓐbc", "ǆ", "STRASSE", "ijs", "naive", "ete", "zebra a",
                          "a\u20DDb", "Ⓐ", "😀 cat", "the the the"}) {
        const QString query = QString::fromUtf8(q);
        // Takes every prefix, as if the query were being typed: "cat" gives "c", "ca" and "cat".
        // left() counts UTF-16 units, so the first prefix of "😀 cat" is half a surrogate pair,
        // which both searches must treat alike.
        for (qsizetype n = 1; n <= query.size(); ++n)
            out << query.left(n);
    }
    return out;
}

class TermIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("index.sqlite"); }

    // Runs each query through the index and through the SQL statement on the same file, and
    // compares the ids in order. The limit of 1 checks the top place alone; 100000 exceeds the
    // catalogues used here, so no match is cut off. The index must have been rebuilt first.
    void expectSameAsStatement(LocalIndex &index)
    {
        RawSearch statement(path());
        for (const QString &q : queries())
            for (int limit : {1, 7, 60, 100000})
                EXPECT_EQ(index.search(q, limit), statement.search(q, limit)) << q.toStdString() << " " << limit;
    }
};

} // namespace

TEST_F(TermIndexTest, RanksExactlyAsTheStatementAfterRebuild)
{
    auto index = LocalIndex::open(path());
    ASSERT_TRUE(index);
    ASSERT_TRUE(index->rebuild(catalogue(1500, 7), "s"));
    // Without this check the comparison could pass by setting the statement against itself.
    EXPECT_TRUE(index->searchesInMemory());
    expectSameAsStatement(*index);

    // A second catalogue replaces the copy along with the tables.
    ASSERT_TRUE(index->rebuild(catalogue(400, 8), "t"));
    expectSameAsStatement(*index);
}

TEST_F(TermIndexTest, ReopenedFileAnswersFromTheStoredCopyAtOnce)
{
    {
        // The inner scope closes the index, so the second opening has only the file to work from.
        auto index = LocalIndex::open(path());
        ASSERT_TRUE(index->rebuild(catalogue(1200, 9), "s"));
    }
    auto index = LocalIndex::open(path());
    ASSERT_TRUE(index);
    // Asked straight after opening, without spinning, so the copy has to come from the file and
    // not from a later build.
    EXPECT_TRUE(index->searchesInMemory());
    expectSameAsStatement(*index);
}

TEST_F(TermIndexTest, FileWithoutAUsableCopyAnswersBySQLWhileOneIsCutAndStored)
{
    {
        auto index = LocalIndex::open(path());
        ASSERT_TRUE(index->rebuild(catalogue(1200, 9), "s"));
    }
    // No copy (a file of an earlier version), a damaged one, one of another catalogue.
    for (const char *change : {"DELETE FROM terms", "UPDATE terms SET data = substr(data, 1, 100)",
                               "UPDATE terms SET data = X'00'", "UPDATE terms SET sig = 'other'"}) {
        {
            sqlite3 *db = nullptr;
            sqlite3_open(path().toUtf8().constData(), &db);
            EXPECT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        auto index = LocalIndex::open(path());
        ASSERT_TRUE(index);
        expectSameAsStatement(*index); // whichever answers first
        // The comparison above may be answered either way. Only after this wait is the one below
        // certain to test the new copy.
        ASSERT_TRUE(spinUntil([&] { return index->searchesInMemory(); })) << change;
        expectSameAsStatement(*index);
        index.reset();
        // The cut copy was stored for the next opening.
        EXPECT_TRUE(LocalIndex::open(path())->searchesInMemory()) << change;
    }
}

TEST_F(TermIndexTest, LongWordsAreCutWhereFTS5CutsThemAndKeepTheCopy)
{
    // The x and y added to the second word below come after 40,000 letters, beyond the cut. Both
    // words are therefore indexed alike, and a query ending in z finds them both.
    const QString letters(5000, QLatin1Char('w')), over(40000, QLatin1Char('o'));
    const QString cjk = QString(1366, QChar(0x8A9E)); // 4,098 bytes, one token
    QList<Meme> memes = catalogue(300, 11);
    const std::pair<const char *, QString> longOnes[] = {
        {"letters", letters},
        {"over", over + QStringLiteral("x")},
        {"over-too", over + QStringLiteral("y")},
        {"cjk", cjk},
        {"accented", QString(20000, QChar(0xE9))}, // folds to 20,000 bytes
    };
    for (const auto &[id, word] : longOnes) {
        // Every long word is added to the same base record, so "over" and "over-too" tie on
        // everything else as well.
        Meme m = catalogue(1, 12)[0];
        m.id = QString::fromUtf8(id);
        m.ocr_text += ' ' + word;
        // Inserting in the middle keeps the long words among ordinary rows. From 300 records,
        // "over" goes in at 150 and "over-too" at 151, which gives the table order that settles
        // their tie below.
        memes.insert(memes.size() / 2, m);
    }
    auto index = LocalIndex::open(path());
    ASSERT_TRUE(index->rebuild(memes, "s"));
    EXPECT_TRUE(index->searchesInMemory());
    RawSearch statement(path());
    // The lengths lie on both sides of the edges: 5,000 and 5,001 letters, 32,767 and 32,768, and
    // more than 40,000.
    const QString queries[] = {letters,
                               letters.left(4096),
                               letters + QStringLiteral("w"),
                               over,
                               over + QStringLiteral("z"),
                               over.left(32768),
                               over.left(32767),
                               cjk,
                               cjk.left(1000),
                               QString(16384, QLatin1Char('e')),
                               QString(20000, QLatin1Char('E')),
                               QStringLiteral("cat ") + letters.left(10)};
    for (const QString &q : queries)
        for (int limit : {1, 60}) {
            const QStringList ids = index->search(q, limit);
            EXPECT_EQ(ids, statement.search(q, limit)) << q.size() << " " << q.left(3).toStdString();
        }
    // Two searches that both found nothing would agree as well, so these checks pin down actual
    // results.
    EXPECT_FALSE(index->search(letters, 60).isEmpty());
    EXPECT_EQ(index->search(over + QStringLiteral("z"), 60), QStringList({"over", "over-too"}));
    // é folds to e, so 16,384 plain letters are a prefix of the accented word of 20,000.
    EXPECT_EQ(index->search(QString(16384, QLatin1Char('e')), 60), QStringList{"accented"});
    expectSameAsStatement(*index);
}

TEST_F(TermIndexTest, EmptyCatalogue)
{
    auto index = LocalIndex::open(path());
    // Rebuilding from no records must succeed, and a search then gives an empty list.
    ASSERT_TRUE(index->rebuild(QList<Meme>{}, "s"));
    EXPECT_TRUE(index->search("a", 60).isEmpty());
}
