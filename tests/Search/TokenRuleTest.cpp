/*
 * Pins down how text becomes tokens and how tokens are scored, apart from any index. The first
 * test feeds raw strings to the tokenizer; the second checks that SearchText yields the same
 * tokens while keeping the words as typed; the third scores ready-made token lists, passed in
 * through callbacks, against fields held by falling weight.
 */
#include "Search/SearchText.h"
#include "Search/TokenRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TokenRule, FoldsAndCutsIntoRunsOfLettersAndNumbers)
{
    // Letters and numbers of any script continue a token; spaces, punctuation, underscores and
    // emoji end it. A combining accent does not end one: e, U+0301, t, e, U+0301 is the single
    // token "ete". Repeated tokens are kept, because scoring counts each of them.
    const std::pair<const char *, QStringList> cases[] = {
        {"Héllo, WORLD!  42x", {"hello", "world", "42x"}},
        {"l'été", {"l", "ete"}},
        {"snake_case-name", {"snake", "case", "name"}},
        {"", {}},
        {"    ", {}},
        {"?!.,;:'\"()", {}},
        {"cat😀dog", {"cat", "dog"}},
        {"👍🏽", {}},
        {"deploy fri", {"deploy", "fri"}},
        {"Ⅻ½ ²", {"ⅻ½", "²"}},
        {"ΚΑΦΈΣ ёлка", {"καφεσ", "елка"}}, // the default fold: final sigma folds to sigma
        {"日本語のテキスト", {"日本語のテキスト"}},
        {"a a a", {"a", "a", "a"}},
        {"e\u0301te\u0301", {"ete"}},
        {"tab\tnew\nline", {"tab", "new", "line"}},
    };
    for (const auto &[text, tokens] : cases)
        EXPECT_EQ(TokenRule::tokens(QString::fromUtf8(text)), tokens) << text;
}

TEST(TokenRule, SearchTextKeepsTokensAndTheirSpansAsTyped)
{
    // Tokens and words run in parallel: "l'été" gives the tokens l and ete and the words l and
    // été, so an index into one list fits the other.
    const SearchText query(QString::fromUtf8("  Héllo, WORLD! l'été "));
    EXPECT_EQ(query.text(), QString::fromUtf8("  Héllo, WORLD! l'été "));
    EXPECT_EQ(query.tokens(), QStringList({"hello", "world", "l", "ete"}));
    EXPECT_EQ(query.words(), QStringList({QString::fromUtf8("Héllo"), "WORLD", "l", QString::fromUtf8("été")}));
    EXPECT_FALSE(query.isEmpty());
    EXPECT_TRUE(SearchText("?! ...").isEmpty());
    EXPECT_TRUE(SearchText("").words().isEmpty());
}

// Each query token adds the weight of the best field that has a token beginning with it. For "cat
// zebra" that is 5 from the first field and 1 from the third, 6 in all. One token without a match
// makes the whole result absent, whereas an empty query scores 0.
TEST(TokenRule, PrefixScoreAddsTheBestFieldPerQueryToken)
{
    // Three fields by falling weight, as the rankers hold them.
    const QStringList fields[] = {{"grumpy", "cat"}, {"cat", "dog"}, {"catalogue", "zebra"}};
    const double weights[] = {5, 3, 1};
    const struct {
        QStringList query;
        std::optional<double> score;
    } cases[] = {
        {{"cat"}, 5},              // in the first and second field: the best, not the sum
        {{"do"}, 3},
        {{"zeb"}, 1},
        {{"cat", "cat"}, 10},      // a repeated token counts again
        {{"cat", "zebra"}, 6},
        {{"cat", "bird"}, std::nullopt}, // every token must begin some token
        {{"atalogue"}, std::nullopt},    // a prefix, not a part
        {{"cats"}, std::nullopt},
        {{}, 0},
    };
    for (const auto &c : cases) {
        // Records which fields are fetched, to show that the search stops at the first match.
        std::vector<size_t> asked;
        const auto score = TokenRule::prefixScore(
            c.query, 3, [&](size_t f) { return weights[f]; },
            [&](size_t f) -> const QStringList & {
                asked.push_back(f);
                return fields[f];
            });
        EXPECT_EQ(score, c.score) << c.query.join(' ').toStdString();
        if (c.query == QStringList{"cat"}) {
            EXPECT_EQ(asked, std::vector<size_t>{0}); // lower fields cannot raise a 5
        }
    }
    // UTF-8 tokens compare by bytes alike.
    const std::vector<std::string> utf8[] = {{"\xc3\xa9t\xc3\xa9"}};
    EXPECT_EQ(TokenRule::prefixScore(std::vector<std::string>{"\xc3\xa9"}, 1, [](size_t) { return 2.0; },
                                     [&](size_t f) -> const std::vector<std::string> & { return utf8[f]; }),
              2.0);
}
