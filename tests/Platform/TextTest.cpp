/*
 * Checks text folding, character boundaries, word splitting and a plain ordering on non-ASCII
 * input. Positions are UTF-16 offsets into the original text, which folding can make longer or
 * shorter.
 */
#include "Platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, FoldIsLocaleFreeCaseAndDiacriticFold)
{
    // Folding can change the length: ß becomes ss. Accents go in any script, so Й turns into и.
    const std::pair<const char *, const char *> cases[] = {
        {"Héllo WORLD", "hello world"},
        {"Ünïcödé", "unicode"},
        {"STRASSE straße", "strasse strasse"},
        {"İstanbul", "istanbul"}, // the default fold, not the Turkish one; its dot is a mark
        {"ΆΈΉ ώ", "αεη ω"},
        {"Ёлка Йод", "елка иод"},
        {"Ǆ", "ǆ"}, // one letter, no canonical decomposition
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(Text::fold(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

TEST(Text, GraphemeBoundaries)
{
    // e + combining acute is one character; a family emoji is one; CR LF is one.
    const QString text = QString::fromUtf8("e\u0301x👨‍👩‍👧\r\n");
    const QList<qsizetype> b = Text::graphemeBoundaries(text);
    // The accented e takes units 0 to 2 and x one more. The family is three emoji of two units
    // each plus two joiners, 8 units, ending at 11; CR LF ends at 13.
    EXPECT_EQ(b, (QList<qsizetype>{0, 2, 3, 3 + 8, 3 + 8 + 2}));
    EXPECT_EQ(Text::graphemeBoundaries(u"a\r\nb"), (QList<qsizetype>{0, 1, 3, 4}));
    // An empty text still has its boundary at 0.
    EXPECT_EQ(Text::graphemeBoundaries(u""), (QList<qsizetype>{0}));
}

TEST(Text, AlphabeticOrNumeric)
{
    // Numeric means more than decimal digits: fractions, Roman numerals and superscripts count as
    // well.
    for (char32_t c : {U'a', U'Z', U'é', U'ж', U'中', U'5', U'٣', U'½', U'Ⅻ', U'²'})
        EXPECT_TRUE(Text::isAlphabeticOrNumeric(c)) << unsigned(c);
    // A combining accent on its own is neither letter nor number.
    for (char32_t c : {U' ', U'_', U'\'', U'-', U'!', U'😀', U'\u0301', U'€'})
        EXPECT_FALSE(Text::isAlphabeticOrNumeric(c)) << unsigned(c);
}

TEST(Text, WordsKeepTheirSpanInTheOriginalText)
{
    const QString text = QString::fromUtf8("  Ἀθῆναι, «ΚΑΦΈ»  straße");
    const QList<Text::Word> words = Text::words(text);
    ASSERT_EQ(words.size(), 3);
    EXPECT_EQ(words[0].folded, QString::fromUtf8("αθηναι"));
    EXPECT_EQ(text.mid(words[0].start, words[0].length), QString::fromUtf8("Ἀθῆναι"));
    EXPECT_EQ(words[1].folded, QString::fromUtf8("καφε"));
    EXPECT_EQ(text.mid(words[1].start, words[1].length), QString::fromUtf8("ΚΑΦΈ"));
    EXPECT_EQ(words[2].folded, QString::fromUtf8("strasse"));
    // The span has 6 units while the folded form has 7, so the folded length must not be used to
    // cut the original.
    EXPECT_EQ(text.mid(words[2].start, words[2].length), QString::fromUtf8("straße"));

    // A decomposed accent stays inside its letter's span.
    const QString decomposed = QString::fromUtf8("Cafe\u0301!");
    const QList<Text::Word> d = Text::words(decomposed);
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d[0].folded, QStringLiteral("cafe"));
    // Four letters and the accent make 5 units, although the folded word has 4; the exclamation
    // mark stays outside.
    EXPECT_EQ(d[0].length, 5);

    EXPECT_EQ(Text::words(u"Ab1 x"), (QList<Text::Word>{{"ab1", 0, 3}, {"x", 4, 1}}));
}

TEST(Text, PlainOrderComparesScalarsOfTheComposedForm)
{
    const QString composed = QString::fromUtf8("\u00c9cole");
    const QString decomposed = QString::fromUtf8("E\u0301cole");
    const struct
    {
        QString less, more;
    } rows[] = {
        {"B", "a"},
        {"10", "2"},
        {"Zoo", composed}, // É is one scalar past every ASCII letter
        {"ab", "abc"},
    };
    // Checked both ways round, to catch a comparison that calls each text less than the other.
    // Digits compare as characters, so "10" comes before "2".
    for (const auto &row : rows) {
        EXPECT_TRUE(Text::plainLess(row.less, row.more)) << row.less.toStdString() << " " << row.more.toStdString();
        EXPECT_FALSE(Text::plainLess(row.more, row.less)) << row.less.toStdString() << " " << row.more.toStdString();
    }
    // Neither is less than the other, so both spellings of É rank as equal, and their keys match.
    EXPECT_FALSE(Text::plainLess(composed, decomposed));
    EXPECT_FALSE(Text::plainLess(decomposed, composed));
    EXPECT_EQ(Text::plainKey(decomposed), Text::plainKey(composed));
}
