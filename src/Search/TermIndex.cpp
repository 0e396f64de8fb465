/*
 * Builds and searches an inverted index held in one byte block, ranking rows as FTS5's bm25 does.
 * Builder tokenizes rows with SQLite's own tokenizer and collects postings per term; finish() lays
 * them out as a block, and fromBytes() and map() check a block and point the section pointers into
 * it. search() finds the terms each phrase begins, sums their postings and ranks the rows that all
 * phrases hit. It gives no value, as distinct from an empty list, when it cannot answer.
 */
#include "Search/TermIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The bm25 column weights of the search statement, in column order.
constexpr std::uint32_t kWeights[6] = {5, 4, 3, 3, 2, 1};

// FTS5 keeps this many bytes of a token, in documents and queries alike, and
// drops the rest.
constexpr size_t kLongestToken = 32768;

// Numbers are stored in the machine's byte order; the text reads this way on a little-endian one.
// A block written in the other order fails the comparison in map().
constexpr std::uint32_t kMagic = 0x31495451; // "QTI1"
// 4 * 4 + 4 * 8 = 48. The fourth u32 is filler that puts the u64 values at offset 16.
constexpr qsizetype kHeaderSize = 48; // four u32, four u64

// FTS5 hands out its API through a pointer bound to a SELECT. Without FTS5 the prepare fails and
// the result stays null; finalizing a null statement does nothing.
fts5_api *fts5Api(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return api;
}

// Tokenizer callback: `ctx` is the vector that tokenize() passed in. Any return value but
// SQLITE_OK would stop the tokenizing.
int collect(void *ctx, int, const char *token, int size, int, int)
{
    static_cast<std::vector<std::string> *>(ctx)->emplace_back(token, std::min(size_t(size), kLongestToken));
    return SQLITE_OK;
}

// `i` counts values, not bytes. The copy is needed because tables may be unaligned: with one term
// and one row, the 8-byte popularity table starts at 48 + 8 + 4 = 60.
template <typename T>
T at(const char *section, size_t i)
{
    T value;
    std::memcpy(&value, section + i * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
void append(QByteArray &out, T value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof(T));
}

template <typename T>
void append(QByteArray &out, const std::vector<T> &values)
{
    out.append(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
void putVarint(std::string &out, std::uint32_t v)
{
    while (v >= 0x80) {
        out.push_back(char(v | 0x80));
        v >>= 7;
    }
    out.push_back(char(v));
}

// False when the bytes end inside the number or it does not fit.
bool getVarint(const unsigned char *&p, const unsigned char *end, std::uint32_t &v)
{
    v = 0;
    // Shifts run from 0 to 28, so at most five bytes are read. AC 02 gives 44 + (2 << 7) = 300.
    for (int shift = 0; shift < 35 && p < end; shift += 7) {
        const unsigned char byte = *p++;
        v |= std::uint32_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

// The end offsets of one table rise and the last is the section's size.
bool risesTo(const char *ends, std::uint32_t count, std::uint64_t size)
{
    // Equal neighbours pass, as they mark an empty item: 3, 3, 7 is good for size 7. With no
    // entries the size must be 0. Later code relies on this when it subtracts neighbouring
    // offsets.
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto end = at<std::uint32_t>(ends, i);
        if (end < previous)
            return false;
        previous = end;
    }
    return previous == size;
}

} // namespace

std::unique_ptr<TermIndex::Tokenizer> TermIndex::Tokenizer::create(sqlite3 *db)
{
    fts5_api *api = fts5Api(db);
    if (!api)
        return nullptr;
    std::unique_ptr<Tokenizer> t(new Tokenizer);
    void *context = nullptr;
    const char *args[] = {"remove_diacritics", "2"};
    if (api->xFindTokenizer(api, "unicode61", &context, &t->api) != SQLITE_OK
        || t->api.xCreate(context, args, 2, &t->instance) != SQLITE_OK)
        return nullptr;
    return t;
}

TermIndex::Tokenizer::~Tokenizer()
{
    // create() may drop a Tokenizer whose xCreate failed or never ran, so there may be no instance
    // to delete.
    if (instance)
        api.xDelete(instance);
}

bool TermIndex::Tokenizer::tokenize(const QByteArray &utf8, bool query, std::vector<std::string> &out) const
{
    // Callers reuse one vector for many texts, so the previous tokens must go first.
    out.clear();
    const int flags = query ? FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX : FTS5_TOKENIZE_DOCUMENT;
    return api.xTokenize(instance, &out, flags, utf8.constData(), int(utf8.size()), collect) == SQLITE_OK;
}

TermIndex::Builder::Builder(const Tokenizer &tokenizer)
    : tokenizer(tokenizer)
{
}

// Rows are numbered in the order they are added. The first failure sticks: this and every later
// call return false and finish() gives nothing, so a half-added row cannot reach an index.
bool TermIndex::Builder::add(const QByteArray (&columns)[6], const QByteArray &id, std::int64_t popularity)
{
    if (failed || rowTokens.size() >= std::numeric_limits<std::uint32_t>::max())
        return !(failed = true);
    const auto row = std::uint32_t(rowTokens.size());
    rowTerms.clear();
    std::uint32_t size = 0;
    for (int c = 0; c < 6; ++c) {
        if (!tokenizer.tokenize(columns[c], false, tokens))
            return !(failed = true);
        size += std::uint32_t(tokens.size());
        for (std::string &t : tokens) {
            // Terms are numbered by first appearance, and the number is also the index into
            // `postings`. That vector must therefore grow at once whenever a term is new.
            const auto [it, added] = termNumbers.try_emplace(std::move(t), std::uint32_t(postings.size()));
            if (added)
                postings.emplace_back();
            rowTerms.emplace_back(it->second, kWeights[c]);
        }
    }
    // One posting per term of the row, weights of its instances summed.
    std::sort(rowTerms.begin(), rowTerms.end());
    // Sorting brought equal terms together. One hit in the first column and two in the last give a
    // single posting of weight 5 + 1 + 1 = 7.
    for (size_t i = 0; i < rowTerms.size();) {
        const std::uint32_t term = rowTerms[i].first;
        std::uint32_t weight = 0;
        for (; i < rowTerms.size() && rowTerms[i].first == term; ++i)
            weight += rowTerms[i].second;
        Postings &p = postings[term];
        // Row numbers are stored as differences, which keeps them short: rows 0, 3 and 10 become
        // 0, 3 and 7. search() adds them up again from 0.
        putVarint(p.bytes, row - p.lastRow);
        putVarint(p.bytes, weight);
        p.lastRow = row;
    }
    // The unweighted token count over all six columns; search() uses it as the row's length and
    // the total for the average.
    rowTokens.push_back(size);
    totalTokens += size;
    rowPopularity.push_back(popularity);
    ids.append(id.constData(), size_t(id.size()));
    // The cast may wrap for a huge id text; finish() tests the full size before any index is made.
    idEnds.push_back(std::uint32_t(ids.size()));
    return true;
}

std::unique_ptr<const TermIndex> TermIndex::Builder::finish()
{
    if (failed)
        return nullptr;
    // Pointers into the map avoid copying the terms, and hold because nothing is inserted from
    // here on.
    std::vector<const std::pair<const std::string, std::uint32_t> *> sorted;
    sorted.reserve(termNumbers.size());
    for (const auto &entry : termNumbers)
        sorted.push_back(&entry);
    // Bytewise, as FTS5 orders its terms.
    std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });

    std::vector<std::uint32_t> termEnds, postingEnds;
    termEnds.reserve(sorted.size());
    postingEnds.reserve(sorted.size());
    std::uint64_t termSize = 0, postingSize = 0;
    for (const auto *entry : sorted) {
        termSize += entry->first.size();
        postingSize += postings[entry->second].bytes.size();
        // The sums are 64-bit and tested before they are narrowed to the 32-bit end offsets.
        if (std::max(termSize, postingSize) > std::numeric_limits<std::uint32_t>::max())
            return nullptr;
        termEnds.push_back(std::uint32_t(termSize));
        postingEnds.push_back(std::uint32_t(postingSize));
    }
    if (ids.size() > std::numeric_limits<std::uint32_t>::max())
        return nullptr;

    QByteArray out;
    // Each term takes two 4-byte ends; each row takes 4 bytes of length, 8 of popularity and 4 of
    // id end.
    out.reserve(qsizetype(kHeaderSize + 8 * sorted.size() + 16 * rowTokens.size() + termSize + postingSize + ids.size()));
    // The order of everything appended from here on is the format: map() finds the sections by
    // adding up their sizes in the same order.
    append(out, kMagic);
    append(out, std::uint32_t(rowTokens.size()));
    append(out, std::uint32_t(sorted.size()));
    append(out, std::uint32_t(0));
    append(out, totalTokens);
    append(out, termSize);
    append(out, postingSize);
    append(out, std::uint64_t(ids.size()));
    append(out, termEnds);
    append(out, postingEnds);
    append(out, rowTokens);
    append(out, rowPopularity);
    append(out, idEnds);
    for (const auto *entry : sorted)
        out.append(entry->first.data(), qsizetype(entry->first.size()));
    // Postings follow the sorted terms, not the term numbers, so that one position serves both
    // tables.
    for (const auto *entry : sorted)
        out.append(postings[entry->second].bytes.data(), qsizetype(postings[entry->second].bytes.size()));
    out.append(ids.data(), qsizetype(ids.size()));
    // A fresh index passes the same checks as a block that comes in from elsewhere.
    return fromBytes(std::move(out));
}

std::unique_ptr<const TermIndex> TermIndex::fromBytes(QByteArray bytes)
{
    std::unique_ptr<TermIndex> index(new TermIndex);
    // The bytes must be in place before map() runs, since the section pointers aim into this
    // buffer.
    index->data = std::move(bytes);
    if (!index->map())
        return nullptr;
    return index;
}

bool TermIndex::map()
{
    const std::uint64_t size = std::uint64_t(data.size());
    if (size < std::uint64_t(kHeaderSize))
        return false;
    const char *p = data.constData();
    if (at<std::uint32_t>(p, 0) != kMagic)
        return false;
    rows = at<std::uint32_t>(p, 1);
    terms = at<std::uint32_t>(p, 2);
    // Index 2 in u64 units is byte 16, just past the four u32 values.
    totalTokens = at<std::uint64_t>(p, 2);
    const auto termSize = at<std::uint64_t>(p, 3), postingSize = at<std::uint64_t>(p, 4),
               idSize = at<std::uint64_t>(p, 5);
    // Each part no larger than the whole, so the sum cannot wrap.
    for (std::uint64_t part : {termSize, postingSize, idSize})
        if (part > size)
            return false;
    // Both counts are below 2^32, so this stays under 2^37 and cannot wrap. The sum must then
    // match exactly: a block with missing or extra bytes is refused.
    const std::uint64_t tables = 8 * std::uint64_t(terms) + 16 * std::uint64_t(rows);
    if (std::uint64_t(kHeaderSize) + tables + termSize + postingSize + idSize != size)
        return false;

    p += kHeaderSize;
    termEnds = p;
    postingEnds = termEnds + 4 * size_t(terms);
    rowTokens = postingEnds + 4 * size_t(terms);
    rowPopularity = rowTokens + 4 * size_t(rows);
    idEnds = rowPopularity + 8 * size_t(rows);
    termBytes = idEnds + 4 * size_t(rows);
    postingBytes = termBytes + termSize;
    idBytes = postingBytes + postingSize;
    return risesTo(termEnds, terms, termSize) && risesTo(postingEnds, terms, postingSize)
        && risesTo(idEnds, rows, idSize);
}

std::uint32_t TermIndex::termEnd(std::uint32_t t) const
{
    return at<std::uint32_t>(termEnds, t);
}

// The view points into `data` and is good only as long as the index lives. Term 0 begins at 0,
// each other one where its predecessor ends.
std::string_view TermIndex::term(std::uint32_t t) const
{
    const std::uint32_t begin = t ? termEnd(t - 1) : 0;
    return {termBytes + begin, termEnd(t) - begin};
}

std::optional<QStringList> TermIndex::search(const Tokenizer &tokenizer, const QStringList &phrases, int limit) const
{
    const auto nRow = std::int64_t(rows);
    if (phrases.isEmpty())
        return std::nullopt;

    // Per phrase: each row's weighted hit count and the rows it hits.
    struct Phrase {
        std::vector<std::uint32_t> freq;
        std::vector<std::uint32_t> hits;
        double idf = 0;
    };
    std::vector<Phrase> query(size_t(phrases.size()));
    std::vector<std::string> tokens;
    for (qsizetype i = 0; i < phrases.size(); ++i) {
        // Only phrases that come out as exactly one token are handled; for any other the whole
        // search declines to answer.
        if (!tokenizer.tokenize(phrases[i].toUtf8(), true, tokens) || tokens.size() != 1)
            return std::nullopt;
        const std::string_view prefix = tokens[0];
        Phrase &p = query[size_t(i)];
        p.freq.assign(size_t(nRow), 0);
        // The first term at or after the prefix; every term it begins follows.
        std::uint32_t lo = 0, hi = terms;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (term(mid) < prefix)
                lo = mid + 1;
            else
                hi = mid;
        }
        // With the terms "car", "cat", "cats" and "dog", the prefix "cat" lands on "cat", takes
        // "cats" as well and stops at "dog".
        for (std::uint32_t t = lo; t < terms && term(t).starts_with(prefix); ++t) {
            const auto *in = reinterpret_cast<const unsigned char *>(postingBytes);
            const auto *cursor = in + (t ? at<std::uint32_t>(postingEnds, t - 1) : 0);
            const auto *end = in + at<std::uint32_t>(postingEnds, t);
            std::uint32_t row = 0;
            while (cursor < end) {
                std::uint32_t delta = 0, weight = 0;
                // The delta test keeps `row` below `rows` and so inside `freq`. A zero weight
                // would leave `freq` at 0 and let the same row enter `hits` twice.
                if (!getVarint(cursor, end, delta) || !getVarint(cursor, end, weight) || delta >= rows - row
                    || weight == 0)
                    return std::nullopt; // a damaged copy: SQL answers
                row += delta;
                // A row reached through several terms is listed once, because the IDF counts rows;
                // its weights still add up.
                if (p.freq[row] == 0)
                    p.hits.push_back(row);
                p.freq[row] += weight;
            }
        }
        if (p.hits.empty())
            return QStringList(); // one phrase matches nothing: neither does the query
        // The same IDF as FTS5's bm25, to the last bit.
        const auto nHit = std::int64_t(p.hits.size());
        // With 10 rows and 2 hits this is ln(8.5 / 2.5), about 1.22. With 6 hits it is ln(4.5 /
        // 6.5), below zero, and the floor of 1e-6 applies.
        double idf = std::log((nRow - nHit + 0.5) / (nHit + 0.5));
        if (idf <= 0.0)
            idf = 1e-6;
        p.idf = idf;
    }

    // A row that matches every phrase is among the hits of each, so walking the shortest list is
    // enough.
    const Phrase *rarest = &query[0];
    for (const Phrase &p : query)
        if (p.hits.size() < rarest->hits.size())
            rarest = &p;

    struct Ranked {
        double score;
        std::int64_t popularity;
        std::uint32_t row;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(rarest->hits.size());
    const double k1 = 1.2;
    const double b = 0.75;
    // `nRow` is not 0 here: without rows no phrase could have had a hit.
    const double avgdl = double(totalTokens) / double(nRow);
    for (std::uint32_t row : rarest->hits) {
        bool all = true;
        for (const Phrase &p : query)
            all = all && p.freq[row] != 0;
        if (!all)
            continue;
        // bm25 as FTS5 computes it, operation for operation, so equal rows
        // tie here exactly when they tie there.
        const auto D = double(at<std::uint32_t>(rowTokens, row));
        double score = 0.0;
        for (const Phrase &p : query) {
            const auto f = double(p.freq[row]);
            // For a row of average length the divisor is f + 1.2, so a weighted count of 7 gives 7
            // * 2.2 / 8.2, about 1.88 times the IDF. Longer rows get less.
            score += p.idf * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / avgdl)));
        }
        // The score is negated as in FTS5, so the best row has the smallest value and the sort
        // below runs upwards.
        ranked.push_back({-1.0 * score, at<std::int64_t>(rowPopularity, row), row});
    }

    const size_t keep = std::min(ranked.size(), size_t(std::max(limit, 0)));
    // Only the first `keep` places are put in order. The row number as last key leaves no ties, so
    // the result is fixed although partial_sort is not stable.
    std::partial_sort(ranked.begin(), ranked.begin() + std::ptrdiff_t(keep), ranked.end(),
                      [](const Ranked &x, const Ranked &y) {
                          if (x.score != y.score)
                              return x.score < y.score;
                          if (x.popularity != y.popularity)
                              return x.popularity > y.popularity;
                          return x.row < y.row;
                      });
    QStringList ids;
    ids.reserve(qsizetype(keep));
    for (size_t i = 0; i < keep; ++i) {
        const std::uint32_t row = ranked[i].row;
        const std::uint32_t begin = row ? at<std::uint32_t>(idEnds, row - 1) : 0;
        ids << QString::fromUtf8(idBytes + begin, qsizetype(at<std::uint32_t>(idEnds, row) - begin));
    }
    return ids;
}
