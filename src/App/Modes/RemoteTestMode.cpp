/*
 * Sends one query to the configured remote search and prints the number of hits, the time and the
 * first ids.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "App/Modes/RunLoop.h"
#include "Search/RemoteSearch.h"

#include <memory>

void Modes::remoteTest(AppDelegate &, const QStringList &words)
{
    std::unique_ptr<RemoteSearch> remote = RemoteSearch::current();
    if (!remote) {
        ModeOutput::print(QStringLiteral("no remote search configured"));
        ModeOutput::end(1);
        return;
    }
    // Shared with the callback, so it stays valid for whichever side finishes last. It has no
    // value while the answer is pending; a failure also stores text, which is what ends the wait.
    auto answer = std::make_shared<std::optional<QString>>();
    const bool worker = remote->viaWorker();
    remote->search(words[0], false, [answer, worker](std::optional<QList<Meme>> hits, double ms) {
        if (!hits) {
            *answer = QStringLiteral("FAILED (nil)");
            return;
        }
        // Names at most three hits; mid() copes with a shorter list.
        QStringList ids;
        for (const Meme &m : hits->mid(0, 3))
            ids.append(m.id);
        *answer = QString::number(hits->size()) + QStringLiteral(" hits decoded (")
            + (worker ? QStringLiteral("worker") : QStringLiteral("meilisearch")) + QStringLiteral(", ")
            + QString::number(qint64(ms)) + QStringLiteral(" ms): ") + ModeOutput::list(ids);
    });
    // The request's own time-out ends the wait; completions arrive on this thread.
    while (!*answer)
        RunLoop::runFor(50);
    ModeOutput::print(**answer);
    ModeOutput::end(0);
}
