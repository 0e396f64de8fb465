#pragma once
#include <QCollator>
#include <QList>
#include <QString>
#include <QStringView>

// Unicode helpers on ICU, the same whatever the user's locale.
namespace Text {

// Case-folded, with diacritical marks removed from the letters that carry
// them ("Ünïcödé" -> "unicode"); NFC.
QString fold(QStringView text);

// Where each user-perceived character (extended grapheme cluster) starts, in
// UTF-16 units, followed by the text's length.
QList<qsizetype> graphemeBoundaries(QStringView text);

// The Unicode Alphabetic property, or any numeric type (digits, fractions,
// Roman numerals).
bool isAlphabeticOrNumeric(char32_t scalar);

// A maximal run of characters whose folded first scalar is alphabetic or
// numeric: its folded text and where it lies in the original text.
struct Word {
    QString folded;
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Word &) const = default;
};

// Every other character separates words; empty pieces are dropped.
QList<Word> words(QStringView text);

// Case-insensitive comparison of names in one fixed locale (English, United
// States), so that lists sort alike whatever the process locale: under
// C.UTF-8 a default collator puts "émotions" after "Zoo".
QCollator collator();

// Plain text order, not localized: Unicode scalar values compared one by one
// ("B" before "a", "10" before "2"), with canonically equivalent names equal.
// The names compare in their composed form (NFC), the one they are typed and
// stored in. plainKey is what plainLess compares, for sorting by a kept key.
QList<uint> plainKey(const QString &text);
bool plainLess(const QString &a, const QString &b);

} // namespace Text
