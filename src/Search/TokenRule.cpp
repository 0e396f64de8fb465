/*
 * Collects the folded form of each word that Text::words() yields, in the same order.
 */
#include "Search/TokenRule.h"

#include "Platform/Text.h"

QStringList TokenRule::tokens(QStringView text)
{
    QStringList out;
    for (const Text::Word &w : Text::words(text))
        out << w.folded;
    return out;
}
