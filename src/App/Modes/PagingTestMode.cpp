/*
 * Checks how the picker's results grow page by page, using 200 made-up memes in a temporary
 * LocalIndex that is plugged into a PickerModel. The index must be filled before the first query.
 * The steps then share the model and build on one another: each search starts again at one page,
 * and loadMoreIfNeeded() widens the window from there. The checks cover a word query, the empty
 * query, the daily shuffle and a tab that does not page.
 */
#include "App/Modes/Modes.h"

#include "App/AppDelegate.h"
#include "App/Modes/Checks.h"
#include "App/Modes/ModeOutput.h"
#include "Insert/MemeStoreAdapter.h"
#include "Search/LocalIndex.h"
#include "UI/Model/PickerModel.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <numeric>

namespace {

// Every record contains "cat", so that one query matches all 200. Ids run from m_00000 to m_00199
// while popularity falls from 200 to 1, so library order is also order of popularity.
QList<Meme> records()
{
    QList<Meme> memes;
    for (int i = 0; i < 200; ++i) {
        Meme m;
        m.id = QString::asprintf("m_%05d", i);
        m.description = QStringLiteral("a cat number ") + QString::number(i);
        m.keywords = {QStringLiteral("cat")};
        m.thumb = QStringLiteral("/t/%1.webp").arg(i);
        m.full = QStringLiteral("/f/%1.jpg").arg(i);
        m.width = 100;
        m.height = 100;
        m.bytes = 1;
        m.popularity = 200 - i;
        memes.append(m);
    }
    return memes;
}

QStringList ids(const QList<Meme> &memes)
{
    QStringList list;
    for (const Meme &m : memes)
        list.append(m.id);
    return list;
}

}

void Modes::pagingTest(AppDelegate &app, const QStringList &)
{
    // Declared first and so destroyed last: the folder with the database is removed after the
    // model and the index have gone.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quodlin-paging-XXXXXX")));
    const QList<Meme> memes = records();
    std::shared_ptr<LocalIndex> index = folder.isValid() ? LocalIndex::open(folder.filePath(QStringLiteral("i.sqlite")))
                                                         : nullptr;
    if (!index) {
        ModeOutput::print(QStringLiteral("no index"));
        ModeOutput::end(1);
        return;
    }
    index->rebuild(memes, QStringLiteral("t"));

    MemeStoreAdapter store(app.store());
    PickerModel model(store, app.userData());
    // The lambda holds its own share of the index, so the index lives as long as the model may
    // call it.
    model.setIndex([index](const SearchText &query, int limit) { return index->search(query, limit); }, MemeCatalogue::of(memes));
    const auto search = [&model](const QString &text) {
        model.setWindow(PickerModel::pageWindow);
        model.runSearch(text, std::chrono::steady_clock::now());
    };
    const auto count = [&model] { return model.results().size(); };
    // Reads the count again on each turn, so every call names the last cell of the list as it has
    // grown by then.
    const auto scrollToEnd = [&](int times) {
        for (int i = 0; i < times; ++i)
            model.loadMoreIfNeeded(count() - 1);
    };

    Checks checks(Checks::Form::B);
    search(QStringLiteral("cat"));
    checks.check(count() == 60, QStringLiteral("first page: 60 results"));
    model.loadMoreIfNeeded(10);
    checks.check(count() == 60, QStringLiteral("a cell far from the end loads nothing"));
    // Cell 50 of 60 is near enough to the end to bring in the next page, while cell 10 above was
    // not.
    model.loadMoreIfNeeded(50);
    checks.check(count() == 120, QStringLiteral("near the end: second page, 120 results"));
    // Taken from the list of 120, then compared with a fresh single page, which shows that loading
    // more keeps the order of what was already there.
    const QStringList firstPage = ids(model.results().mid(0, 60));
    search(QStringLiteral("cat"));
    checks.check(count() == 60 && ids(model.results()) == firstPage,
                 QStringLiteral("a new query starts again at one page, same order"));
    // From 60 results the calls give 120, 180 and 200; the remaining two find nothing more and
    // must leave the count alone.
    scrollToEnd(5);
    checks.check(count() == 200, QStringLiteral("scrolling on loads every match and then stops (200)"));
    const QStringList all = ids(model.results());
    checks.check(QSet<QString>(all.begin(), all.end()).size() == 200, QStringLiteral("no meme twice"));
    scrollToEnd(1);
    checks.check(count() == 200 && model.status().contains(QStringLiteral("(all)")),
                 QStringLiteral("nothing more: count stays, status says all"));
    search(QString());
    checks.check(count() == 60, QStringLiteral("empty query (popular): one page"));
    scrollToEnd(5);
    checks.check(count() == 200, QStringLiteral("empty query (popular) is endless too"));

    QList<int> numbers(50);
    std::iota(numbers.begin(), numbers.end(), 0);
    // The second argument plays the part of the day: the same number has to give the same order,
    // and 7 and 8 different ones.
    const QList<int> day7 = PickerModel::shuffled(numbers, 7);
    checks.check(day7 == PickerModel::shuffled(numbers, 7), QStringLiteral("explore: same day, same order"));
    checks.check(day7 != PickerModel::shuffled(numbers, 8), QStringLiteral("explore: next day, another order"));
    checks.check(QSet<int>(day7.begin(), day7.end()) == QSet<int>(numbers.begin(), numbers.end()) && day7 != numbers,
                 QStringLiteral("explore: a real shuffle that loses nothing"));

    search(QString());
    const QStringList explore = ids(model.results().mid(0, 60));
    // The first 60 memes of the library are also the 60 most popular, so this rules out a plain
    // popularity order too.
    checks.check(explore != ids(memes.mid(0, 60)), QStringLiteral("empty query: not in library order"));
    const QStringList shown = ids(model.results());
    search(QString());
    checks.check(ids(model.results()) == shown, QStringLiteral("empty query: stable order within a day"));

    model.switchTab(PickerModel::Tab::recent);
    const qsizetype recent = count();
    // The index lies far beyond the end of the list, which would call for more on a tab that
    // pages.
    model.loadMoreIfNeeded(1000);
    checks.check(count() == recent, QStringLiteral("other tabs never page"));
    checks.finish();
}
