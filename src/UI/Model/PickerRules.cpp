/*
 * Supplies stateless helpers that the searches and captions share. The cloud rule builds on two
 * others: it trims the query, counts its characters and weighs that against the local hits. The
 * ordering settles ties between fused scores, and the id sets keep merged lists free of repeats.
 */
#include "UI/Model/PickerRules.h"

#include "Platform/Text.h"

#include <algorithm>
#include <cmath>

namespace PickerRules {

double roundedTenth(double ms) { return std::round(ms * 10) / 10; }

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool scalarLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // Shifts the surrogates above the rest: U+FFFD becomes 0xF7FD and the surrogate 0xD83D
        // becomes 0xF83D, so the emoji sorts last.
        auto fix = [](char16_t c) -> char16_t {
            if (c >= 0xE000)
                return char16_t(c - 0x800);
            if (c >= 0xD800)
                return char16_t(c + 0x2000);
            return c;
        };
        return fix(x) < fix(y);
    }
    // With a common start, the shorter text comes first.
    return a.size() < b.size();
}

namespace {

bool isBlankChar(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}

QString trimBlanks(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isBlankChar(text[start]))
        ++start;
    while (end > start && isBlankChar(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// There is one boundary more than there are characters.
qsizetype characterCount(const QString &text) { return Text::graphemeBoundaries(text).size() - 1; }

bool asksCloud(bool viaWorker, qsizetype localResults, const QString &query)
{
    constexpr qsizetype workerMaxLocal = 2;
    constexpr qsizetype workerMinLength = 3;
    // Through the worker, "cat" with 2 local hits is asked, but not with 3. Other clients are
    // always asked.
    return !viaWorker || (localResults <= workerMaxLocal && characterCount(trimBlanks(query)) >= workerMinLength);
}

QSet<QString> idsOf(const QList<Meme> &memes)
{
    QSet<QString> ids;
    for (const Meme &m : memes)
        ids.insert(m.id);
    return ids;
}

}
