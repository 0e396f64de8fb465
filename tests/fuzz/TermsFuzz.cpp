// The copy of the full-text table that the index file stores beside it, read
// back when the file opens: bytes that map must answer every query from
// within themselves, never more ids than asked, and map again as they are.
#include "FuzzSupport.h"
#include "Search/TermIndex.h"

#include <sqlite3.h>

namespace {

const TermIndex::Tokenizer &tokenizer()
{
    static sqlite3 *const db = [] {
        sqlite3 *opened = nullptr;
        sqlite3_open(":memory:", &opened);
        return opened;
    }();
    static const auto made = TermIndex::Tokenizer::create(db);
    Fuzz::require(made != nullptr, "the tokenizer is there");
    return *made;
}

// Prefixes of the seeds' words, short ones matching many terms, and
// queries of several words.
const QStringList kQueries[] = {
    {"c"}, {"ca"}, {"cat"}, {"d"}, {"do"}, {"f"}, {"w"}, {"a"}, {"t"}, {"z"}, {"Κ"}, {"ё"},
    {"cat", "d"}, {"d", "f", "w"}, {"fine", "this"},
};

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto index = TermIndex::fromBytes(Fuzz::bytes(data, size));
    if (!index)
        return 0;
    for (const QStringList &query : kQueries)
        for (const int limit : {1, 60})
            if (const auto ids = index->search(tokenizer(), query, limit))
                Fuzz::require(ids->size() <= limit, "no more ids than the limit");
    Fuzz::require(TermIndex::fromBytes(index->bytes()) != nullptr, "a copy that maps maps again");
    return 0;
}
