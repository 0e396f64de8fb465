/*
 * One pass fills both lists, so tokens()[i] and words()[i] describe the same word.
 */
#include "Search/SearchText.h"

#include "Platform/Text.h"

SearchText::SearchText(const QString &text)
    : m_text(text)
{
    for (const Text::Word &w : Text::words(text)) {
        m_tokens << w.folded;
        m_words << text.mid(w.start, w.length);
    }
}
