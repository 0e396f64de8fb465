// The in-memory copy must rank exactly as the full-text statement does: every
// score, every tie and the popularity and table order behind them.
#include "Search/LocalIndex.h"
#include "support/RawSearch.h"

#include "support/Spin.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace {

// Few words and few popularity values, so that many rows tie exactly.
QList<Meme> catalogue(int count, unsigned seed)
{
    const char *const vocab[] = {"cat",   "cats",  "catch", "dog",     "deploy", "friday", "fine",  "this", "is",
                                 "the",   "a",     "an",    "monday",  "coffee", "client", "change", "zebra",
                                 "Καφές", "καφε",  "ёлка",  "Йогурт",  "Crème",  "brûlée", "l'été", "snake_case",
                                 "co-op", "日本語", "😀",    "x²",      "Ⓐbc",    "ǅemal", "straße", "IJssel",
                                 "naïve", "e\u0301te\u0301"};
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) {
        QStringList out;
        for (int n = std::uniform_int_distribution<int>(lo, hi)(rng); n > 0; --n)
            out << QString::fromUtf8(vocab[std::uniform_int_distribution<size_t>(0, std::size(vocab) - 1)(rng)]);
        return out;
    };
    const std::optional<std::int64_t> pops[] = {std::nullopt, 0, 1, 2, 5, -3, 9000000000LL};
    QList<Meme> out;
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
        for (qsizetype n = 1; n <= query.size(); ++n)
            out << query.left(n);
    }
    return out;
}

class TermIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("index.sqlite"); }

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
    EXPECT_TRUE(index->searchesInMemory());
    expectSameAsStatement(*index);

    // A second catalogue replaces the copy along with the tables.
    ASSERT_TRUE(index->rebuild(catalogue(400, 8), "t"));
    expectSameAsStatement(*index);
}

TEST_F(TermIndexTest, ReopenedFileLoadsTheCopyInTheBackground)
{
    {
        auto index = LocalIndex::open(path());
        ASSERT_TRUE(index->rebuild(catalogue(1200, 9), "s"));
    }
    auto index = LocalIndex::open(path());
    ASSERT_TRUE(index);
    expectSameAsStatement(*index); // whichever answers first
    ASSERT_TRUE(spinUntil([&] { return index->searchesInMemory(); }));
    expectSameAsStatement(*index);
}

TEST_F(TermIndexTest, EmptyCatalogue)
{
    auto index = LocalIndex::open(path());
    ASSERT_TRUE(index->rebuild({}, "s"));
    EXPECT_TRUE(index->search("a", 60).isEmpty());
}
