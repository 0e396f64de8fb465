#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The token rule every local search shares: the text folded (case and
// diacritics, without a locale), cut into runs of characters whose first
// scalar is a letter or a number; a query token matches a stored token it
// begins. Stored texts and search texts are cut alike.
namespace TokenRule {

QStringList tokens(QStringView text);

// Prefix tests by code unit; UTF-16 and UTF-8 keep prefixes alike.
inline bool begins(const QString &token, const QString &prefix)
{
    return token.startsWith(prefix);
}
inline bool begins(const std::string &token, const std::string &prefix)
{
    return std::string_view(token).starts_with(prefix);
}

// The weighted prefix score of the local rankers: each query token (a
// repeated one again) adds the highest weight among the fields holding a
// token it begins; nothing when one of them begins no token of any field.
// `weight(f)` and `tokensOf(f)` give field f of `fieldCount`; a field's
// tokens are asked for only while its weight could still raise the best.
template <typename Query, typename Weight, typename TokensOf>
std::optional<double> prefixScore(const Query &query, std::size_t fieldCount, Weight weight, TokensOf tokensOf)
{
    double score = 0;
    for (const auto &wanted : query) {
        double best = 0;
        for (std::size_t f = 0; f < fieldCount; ++f) {
            const double w = weight(f);
            if (w <= best)
                continue;
            for (const auto &token : tokensOf(f)) {
                if (begins(token, wanted)) {
                    best = w;
                    break;
                }
            }
        }
        if (best == 0)
            return std::nullopt;
        score += best;
    }
    return score;
}

} // namespace TokenRule
