#pragma once
#include "Search/Meme.h"

#include <QList>
#include <QSet>
#include <QString>

#include <chrono>

// Small rules the picker model's searches share: ranking constants, text
// trimming and ordering, rounding of logged durations.
namespace PickerRules {

// Reciprocal-rank fusion: a list's i-th item scores 1 / (i + rankOffset).
constexpr double rankOffset = 60;

double roundedTenth(double ms);
double millisecondsSince(std::chrono::steady_clock::time_point start);

// Unicode scalar order for UTF-16 text: surrogates sort above the rest of the
// basic plane, as the scalars they encode do.
bool scalarLess(const QString &a, const QString &b);

// Trimmed of blanks and tabs (the Unicode space separators and the tab).
QString trimBlanks(const QString &text);
// User-perceived characters.
qsizetype characterCount(const QString &text);

QSet<QString> idsOf(const QList<Meme> &memes);

// Whether the cloud is asked for a query: the application's own search API
// only when the catalogue found almost nothing for a real word.
bool asksCloud(bool viaWorker, qsizetype localResults, const QString &query);

}
