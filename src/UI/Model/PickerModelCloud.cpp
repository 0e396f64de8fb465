// Cloud search: when to ask, and how its hits merge with the local ones.
#include "UI/Model/PickerModel.h"

#include "Data/UserData.h"
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "UI/Model/PickerRules.h"

#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace {

constexpr int workerDelayMs = 300;
constexpr int cloudDelayMs = 100;

const QString cloudTail = QStringLiteral(" · ↵ paste · drag to insert · Ctrl+D favorite · esc close");

}

using namespace PickerRules;

// Stops both stages of a cloud search: the ask still waiting for its delay and the request already
// sent. The client itself is kept, so the next search can use it again.
void PickerModel::cancelRemote()
{
    if (m_remoteWork) {
        m_remoteWork->cancel();
        m_remoteWork.reset();
    }
    if (m_remote)
        m_remote->cancel();
}

void PickerModel::scheduleRemote(const SearchText &query)
{
    // Comes before the checks, so an emptied query or another tab also drops what is pending.
    cancelRemote();
    if (m_tab != Tab::memes || query.isEmpty())
        return;
    const QString &text = query.text();
    std::shared_ptr<PickerRemote> fresh = currentRemote ? currentRemote() : nullptr;
    // The current client is kept while its identity matches the fresh one. Otherwise it is
    // replaced, also by null when no client is on offer, which turns cloud search off for this
    // query.
    if (!(m_remote && fresh && m_remote->identity() == fresh->identity()))
        m_remote = std::move(fresh);
    if (!m_remote)
        return;

    QPointer<PickerModel> self(this);
    std::shared_ptr<PickerRemote> client = m_remote;
    WorkItem work([self, client, text] {
        if (!self)
            return;
        // Decided when the delay has passed, not when it is scheduled, so it sees the local
        // results that runMemesSearch stores.
        if (!asksCloud(client->viaWorker(), self->m_localResults.size(), text))
            return;
        client->search(text, DebugFlags::semanticSearch(), [self, text](std::optional<QList<Meme>> hits, double ms) {
            // A late answer counts only while the same text is still being searched on the Memes
            // tab. A failed one leaves the local results as they are.
            if (!self || self->m_tab != Tab::memes || self->m_query != text || !hits)
                return;
            self->mergeRemote(*hits, text, ms);
        });
    });
    m_remoteWork = work;
    after(client->viaWorker() ? workerDelayMs : cloudDelayMs, [work] { work(); });
}

// Fuses the two rankings by rank, not by their own scores. An id in sixth place in both lists gets
// 2 / 65, about 0.031, and passes one that leads a single list with 1 / 60, about 0.017.
void PickerModel::mergeRemote(const QList<Meme> &hits, const QString &text, double ms)
{
    QHash<QString, double> score;
    QHash<QString, Meme> record;
    for (qsizetype i = 0; i < m_localResults.size(); ++i) {
        const Meme &m = m_localResults[i];
        score[m.id] += 1.0 / (double(i) + rankOffset);
        record.insert(m.id, m);
    }
    for (qsizetype j = 0; j < hits.size(); ++j) {
        const Meme &m = hits[j];
        score[m.id] += 1.0 / (double(j) + rankOffset);
        // The local record wins when both lists hold the same id.
        if (!record.contains(m.id))
            record.insert(m.id, m);
    }
    const QString pickKey = UserData::key(text);
    std::vector<std::pair<QString, double>> fused;
    fused.reserve(score.size());
    // The boost is added once per id, after the sums, so an id found in both lists isn't boosted
    // twice.
    for (auto it = score.cbegin(); it != score.cend(); ++it)
        fused.emplace_back(it.key(), it.value() + boost(it.key(), pickKey));
    std::sort(fused.begin(), fused.end(), [](const auto &a, const auto &b) {
        // The hash gives its entries in no fixed order, so equal scores are settled by id to keep
        // the result repeatable.
        return a.second != b.second ? a.second > b.second : scalarLess(a.first, b.first);
    });

    // Read before setResults replaces the list. Only a selection the user made is followed to its
    // new place; otherwise the best hit is selected.
    std::optional<QString> keep;
    if (m_userMoved && m_selected >= 0 && m_selected < m_results.size())
        keep = m_results[m_selected].id;

    // One set tells which hits the local ranking lacked, the other keeps the user's own matches,
    // already at the front, from showing twice.
    const QSet<QString> local = idsOf(m_localResults), mine = idsOf(m_mineMatches);
    qint64 added = 0;
    QList<Meme> merged = m_mineMatches;
    for (const auto &[id, s] : fused) {
        if (!local.contains(id))
            ++added;
        if (!mine.contains(id))
            merged.append(record.value(id));
    }
    // Cut to the window paged so far, but never below one page.
    merged = merged.mid(0, std::max<qint64>(m_window, pageWindow));
    setResults(merged);

    qint64 select = 0;
    if (keep) {
        const auto it = std::find_if(m_results.cbegin(), m_results.cend(), [&](const Meme &m) { return m.id == *keep; });
        if (it != m_results.cend())
            select = it - m_results.cbegin();
    }
    setSelected(select);

    QString status = QStringLiteral("%1 results").arg(m_results.size());
    if (added > 0)
        status += QStringLiteral(" (+%1 from cloud)").arg(added);
    setStatus(status + cloudTail);
    prefetchSelection();

    Metrics::log(QStringLiteral("search_remote"),
                 {{QStringLiteral("q"), text},
                  {QStringLiteral("ms"), roundedTenth(ms)},
                  {QStringLiteral("hits"), qint64(hits.size())},
                  {QStringLiteral("added"), added},
                  {QStringLiteral("hybrid"), DebugFlags::semanticSearch()}});
}
