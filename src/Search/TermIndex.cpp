#include "Search/TermIndex.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// The bm25 column weights of the search statement, in column order.
constexpr std::uint32_t kWeights[6] = {5, 4, 3, 3, 2, 1};

// Longer tokens are cut by FTS5 itself; the copy leaves those to SQL.
constexpr size_t kLongestToken = 4096;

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

int collect(void *ctx, int, const char *token, int size, int, int)
{
    static_cast<std::vector<std::string> *>(ctx)->emplace_back(token, size_t(size));
    return SQLITE_OK;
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
    if (instance)
        api.xDelete(instance);
}

bool TermIndex::Tokenizer::tokenize(const QByteArray &utf8, bool query, std::vector<std::string> &out) const
{
    out.clear();
    const int flags = query ? FTS5_TOKENIZE_QUERY | FTS5_TOKENIZE_PREFIX : FTS5_TOKENIZE_DOCUMENT;
    return api.xTokenize(instance, &out, flags, utf8.constData(), int(utf8.size()), collect) == SQLITE_OK;
}

std::unique_ptr<TermIndex> TermIndex::build(const Tokenizer &tokenizer, const std::vector<Row> &rows)
{
    struct Posting {
        std::uint32_t row;
        std::uint32_t weight;
    };
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<std::vector<Posting>> lists;
    std::unique_ptr<TermIndex> index(new TermIndex);
    index->rowTokens.reserve(rows.size());
    index->rowPopularity.reserve(rows.size());
    index->rowIds.reserve(qsizetype(rows.size()));

    std::vector<std::string> tokens;
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        std::uint32_t size = 0;
        for (int c = 0; c < 6; ++c) {
            if (!tokenizer.tokenize(row.columns[c], false, tokens))
                return nullptr;
            size += std::uint32_t(tokens.size());
            for (std::string &t : tokens) {
                if (t.size() >= kLongestToken)
                    return nullptr;
                const auto [it, added] = ids.try_emplace(std::move(t), std::uint32_t(lists.size()));
                if (added)
                    lists.emplace_back();
                std::vector<Posting> &list = lists[it->second];
                if (!list.empty() && list.back().row == r)
                    list.back().weight += kWeights[c];
                else
                    list.push_back({std::uint32_t(r), kWeights[c]});
            }
        }
        index->rowTokens.push_back(size);
        index->totalTokens += size;
        index->rowPopularity.push_back(row.popularity);
        index->rowIds << row.id;
    }

    std::vector<const std::pair<const std::string, std::uint32_t> *> sorted;
    sorted.reserve(ids.size());
    for (const auto &entry : ids)
        sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });
    size_t postings = 0;
    for (const auto &list : lists)
        postings += list.size();
    index->terms.reserve(sorted.size());
    index->starts.reserve(sorted.size() + 1);
    index->postingRow.reserve(postings);
    index->postingWeight.reserve(postings);
    for (const auto *entry : sorted) {
        index->terms.push_back(entry->first);
        index->starts.push_back(std::uint32_t(index->postingRow.size()));
        for (const Posting &p : lists[entry->second]) {
            index->postingRow.push_back(p.row);
            index->postingWeight.push_back(p.weight);
        }
    }
    index->starts.push_back(std::uint32_t(index->postingRow.size()));
    return index;
}

std::optional<QStringList> TermIndex::search(const Tokenizer &tokenizer, const QStringList &phrases, int limit) const
{
    const std::int64_t nRow = std::int64_t(rowIds.size());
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
        if (!tokenizer.tokenize(phrases[i].toUtf8(), true, tokens) || tokens.size() != 1
            || tokens[0].size() >= kLongestToken)
            return std::nullopt;
        const std::string &prefix = tokens[0];
        Phrase &p = query[size_t(i)];
        p.freq.assign(size_t(nRow), 0);
        for (auto t = std::lower_bound(terms.begin(), terms.end(), prefix);
             t != terms.end() && t->compare(0, prefix.size(), prefix) == 0; ++t) {
            const size_t term = size_t(t - terms.begin());
            for (std::uint32_t k = starts[term]; k < starts[term + 1]; ++k) {
                const std::uint32_t row = postingRow[k];
                if (p.freq[row] == 0)
                    p.hits.push_back(row);
                p.freq[row] += postingWeight[k];
            }
        }
        if (p.hits.empty())
            return QStringList(); // one phrase matches nothing: neither does the query
        // The same IDF as FTS5's bm25, to the last bit.
        const std::int64_t nHit = std::int64_t(p.hits.size());
        double idf = std::log((nRow - nHit + 0.5) / (nHit + 0.5));
        if (idf <= 0.0)
            idf = 1e-6;
        p.idf = idf;
    }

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
    const double avgdl = (double)totalTokens / (double)nRow;
    for (std::uint32_t row : rarest->hits) {
        bool all = true;
        for (const Phrase &p : query)
            all = all && p.freq[row] != 0;
        if (!all)
            continue;
        // bm25 as FTS5 computes it, operation for operation, so equal rows
        // tie here exactly when they tie there.
        const double D = (double)rowTokens[row];
        double score = 0.0;
        for (const Phrase &p : query) {
            const double f = (double)p.freq[row];
            score += p.idf * ((f * (k1 + 1.0)) / (f + k1 * (1 - b + b * D / avgdl)));
        }
        ranked.push_back({-1.0 * score, rowPopularity[row], row});
    }

    const size_t keep = std::min(ranked.size(), size_t(std::max(limit, 0)));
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
    for (size_t i = 0; i < keep; ++i)
        ids << rowIds[ranked[i].row];
    return ids;
}
