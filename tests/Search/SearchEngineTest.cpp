/*
 * Runs the engine over ten fixed records and compares the ids it returns, in order, with a table
 * of expected lists. The records come from Text and meme(), where a row names just the fields it
 * needs, and ids() cuts a result down to its ids so that a mismatch is readable. The order in
 * which the records are listed is part of the data, since equal scores and popularities fall back
 * on it.
 */
#include "Search/SearchEngine.h"

#include <gtest/gtest.h>

namespace {

struct Text
{
    QString ocr = {};
    QString templ = {};
    QStringList keywords = {};
    QStringList useCases = {};
    QStringList emotions = {};
    QString description = {};
};

Meme meme(const QString &id, const Text &text, std::optional<std::int64_t> popularity = std::nullopt)
{
    Meme m;
    m.id = id;
    m.ocr_text = text.ocr;
    m.template_ = text.templ;
    m.keywords = text.keywords;
    m.use_cases = text.useCases;
    m.emotions = text.emotions;
    m.description = text.description;
    m.popularity = popularity;
    return m;
}

QStringList ids(const QList<Meme> &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.id;
    return out;
}

}

TEST(SearchEngine, RanksByBestFieldThenPopularityThenCatalogueOrder)
{
    // For "cat", four records score 3: use and use-twin have popularity 2, kw has 1 and dog has
    // none, so they come in that order although kw is listed first. The record ecole must stay
    // out, as "chat" does not begin with "cat". For "cat dog" the two tokens are found in
    // different fields of one record, which is enough for a match.
    const SearchEngine engine({
        meme("desc", {.description = "a cat"}, 100),
        meme("ocr+desc", {.ocr = "cat", .description = "cat"}),
        meme("kw", {.keywords = {"cat"}}, 1),
        meme("use", {.useCases = {"catnap"}}, 2),
        meme("use-twin", {.useCases = {"catnap"}}, 2),
        meme("tmpl", {.templ = "Category"}),
        meme("emo", {.emotions = {"catty"}}),
        meme("dog", {.ocr = "dog", .keywords = {"cat"}}),
        meme("ecole", {.ocr = "École de chat"}),
        meme("none", {.ocr = "nothing"}, 1000),
    });
    const struct
    {
        QString query;
        qsizetype limit;
        QStringList expected;
    } rows[] = {
        // ocr 5 (not 6 with the description), template 4, keywords and
        // use_cases 3 by popularity then catalogue order, emotions 2, description 1.
        {"cat", 60, {"ocr+desc", "tmpl", "use", "use-twin", "kw", "dog", "emo", "desc"}},
        {"cat cat", 60, {"ocr+desc", "tmpl", "use", "use-twin", "kw", "dog", "emo", "desc"}},
        {"cat dog", 60, {"dog"}},
        {"CAT", 2, {"ocr+desc", "tmpl"}},
        {"cat", 0, {}},
        {"ecole", 60, {"ecole"}},
        {"école", 60, {"ecole"}},
        {"xyz", 60, {}},
        // No tokens: by popularity, absent counting as 0, ties in catalogue order.
        {"", 4, {"none", "desc", "use", "use-twin"}},
        {"  ,", 60, {"none", "desc", "use", "use-twin", "kw", "ocr+desc", "tmpl", "emo", "dog", "ecole"}},
        {"", 0, {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(ids(engine.search(row.query, row.limit)), row.expected) << row.query.toStdString() << " " << row.limit;
}

TEST(SearchEngine, EmptyCatalogue)
{
    const SearchEngine engine({});
    EXPECT_TRUE(engine.search("", 60).isEmpty());
    EXPECT_TRUE(engine.search("cat", 60).isEmpty());
}
