/*
 * Expands each fixed query into its growing beginnings, shortest first and query after query, so
 * "mond" yields m, mo, mon and mond.
 */
#include "Search/Keystrokes.h"

namespace {

const char *const kQueries[] = {"deploy fri", "this is fine", "when i ignore my real work", "mond",
                                "zzzz",       "coffee",       "a",                          "client change"};

}

QStringList Keystrokes::typed()
{
    QStringList texts;
    for (const char *query : kQueries) {
        const QString text = QString::fromUtf8(query);
        for (qsizetype n = 1; n <= text.size(); ++n)
            texts.append(text.left(n));
    }
    return texts;
}
