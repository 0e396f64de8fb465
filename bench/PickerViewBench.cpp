// From a key in the picker's search field to the grid's next paint finished,
// on a real local index of the development server's generated stress catalogue
// at 10,000 and 100,000 records, over every prefix of the index
// benchmark's queries, typed key by key. Prints p50, p95 and max with the
// index's share and the view's apart, and the paint of a full page of 60
// cells. With --grab DIR it also writes a PNG of the picker per tab and mode.
// Prints figures; never fails on a number.
#include "../tools/devserver/Catalogue.h"
#include "Data/UserData.h"
#include "Insert/DragSource.h"
#include "Platform/Images.h"
#include "Search/CollectionIndex.h"
#include "Search/LocalIndex.h"
#include "UI/Picker/PickerGrid.h"
#include "UI/Model/PickerModel.h"
#include "UI/Picker/PickerView.h"
#include "UI/Picker/SearchField.h"
#include "UI/Kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The index benchmark's queries: every prefix is one keystroke text (76).
const char *const queries[] = {"deploy fri", "this is fine", "when i ignore my real work", "mond",
                               "zzzz",       "coffee",       "a",                          "client change"};

// Thumbnails from the catalogue folder, decoded once and then served from
// memory, as the image store's memory cache does.
class FolderStore : public PickerStore
{
public:
    explicit FolderStore(QString root) : root(std::move(root)) {}
    void prefetch(const QList<Meme> &) override {}
    // Calls done before returning, so thumbnails come within the same turn of the event loop and
    // add no later paint of their own.
    void thumbnail(const Meme &meme, std::function<void(std::optional<QImage>)> done) override
    {
        // A file that cannot be decoded is kept as a null image, so it is tried once and answered
        // with nothing from then on.
        auto it = cache.find(meme.thumb);
        if (it == cache.end())
            it = cache.insert(meme.thumb, Images::decodeFile(root + "/" + meme.thumb));
        done(it->isNull() ? std::nullopt : std::optional(*it));
    }
    void preloadThumbnails(const QList<Meme> &) override {}
    void ensureFull(const Meme &, std::function<void(std::optional<QUrl>)> done) override { done(std::nullopt); }

private:
    QString root;
    // Keyed by the thumbnail's path in the catalogue. One store serves all passes in main(), so
    // images decoded in the first pass are there for the later ones.
    QHash<QString, QImage> cache;
};

// Drags are not part of the measure.
class NoDrag : public InsertStore, public InsertDesktop
{
public:
    // The answers here are mostly the empty ones: no file, no data, no window in front. Callbacks
    // are still called, and at once, so a caller that waits for done gets its answer.
    std::optional<QUrl> cachedFullURL(const Meme &) override { return std::nullopt; }
    void touch(const Meme &) override {}
    void ensureFull(const Meme &, std::function<void(std::optional<QUrl>)> done) override { done(std::nullopt); }
    std::optional<QByteArray> pngData(const Meme &) override { return std::nullopt; }
    std::optional<QByteArray> tiffData(const Meme &) override { return std::nullopt; }
    std::optional<QByteArray> pngData(const QUrl &) override { return std::nullopt; }
    std::optional<QByteArray> tiffData(const QUrl &) override { return std::nullopt; }
    std::optional<PasteboardItem> mineItem(const Meme &, bool) override { return std::nullopt; }
    Pasteboard &pasteboard() override { return board; }
    bool trusted() override { return true; }
    std::optional<RunningApp> frontmost() override { return std::nullopt; }
    void activate(const RunningApp &) override {}
    Accessibility::Focus focus(const std::optional<RunningApp> &) override { return Accessibility::Focus::unknown; }
    void postCtrlV(QObject *, std::function<void(bool)> done) override { done(false); }
    bool leftButtonHeld() override { return false; }
    void toast(const QString &, double) override {}
    Qt::DropAction drag(QWidget *, std::unique_ptr<QMimeData>, const DragImage &) override { return Qt::IgnoreAction; }

private:
    MemoryPasteboard board;
};

// A file that cannot be opened, text that is not JSON and a value that is not an array all give an
// empty list. Elements that Meme::decode refuses are left out, so the list can be shorter than the
// array.
QList<Meme> readRecords(const QString &path)
{
    QFile file(path);
    QList<Meme> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QByteArray bytes = file.readAll();
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // is_array() test below.
    const nlohmann::json array = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (!array.is_array())
        return out;
    for (const nlohmann::json &element : array)
        if (auto meme = Meme::decode(element))
            out.append(*meme);
    return out;
}

// Gives empty bytes for a file that cannot be opened, the same as for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorts its own copy, so the caller's list keeps the order of the keys, which print() needs to
// pair total with index. There must be at least one value. A p of 1.0 is clamped to the last one,
// the maximum.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Paints the grid has finished since the last reset.
class PaintCounter : public QObject
{
public:
    // Set to 0 by the measuring code before each timed key; waiting for it to leave 0 is waiting
    // for the next paint.
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter runs before the widget gets the event, so the count rises just ahead of the
        // painting. Returning false lets the paint go on, and processEvents() comes back only
        // after it is done.
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The GUI thread's own CPU time: on a busy machine the wall clock also counts
// the time other processes held the cores.
double threadCpuMs()
{
    // Counts the calling thread alone, so work on other threads shows up in the wall time but not
    // here.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Three lists in step, one entry per key, in milliseconds: wall time from key to paint, the part
// spent in the index, and the CPU time of the GUI thread.
struct Run
{
    std::vector<double> total, index, cpu;
};

// indexMs must be the same variable that the search function set on the model adds to; it is
// cleared here before each key and read after the paint.
Run typeEveryQuery(PickerView &view, PaintCounter &counter, double &indexMs)
{
    Run run;
    SearchField *field = view.searchField();
    for (const char *query : queries) {
        // Emptying the field causes a paint too. Letting it happen now keeps it from being taken
        // for the paint of the first letter.
        field->clear();
        QApplication::processEvents();
        for (const QChar c : QString::fromUtf8(query)) {
            counter.paints = 0;
            // The search function adds to this value instead of setting it, so several searches
            // for one key are summed.
            indexMs = 0;
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            // The key code is 0 and the character travels in the event's text. sendEvent delivers
            // it directly, so the field has handled the key by the time the wait for the paint
            // starts.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            // The paint is done once the loop has dispatched it.
            while (counter.paints == 0)
                QApplication::processEvents();
            // Read before the results are stored, so growing the lists is not part of the wall
            // time.
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            run.total.push_back(ms);
            run.index.push_back(indexMs);
            run.cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    return run;
}

// A key, then Backspace back to the empty field (timed): favorites, recents
// and the day's mix instead of a search.
Run backspaceToEmpty(PickerView &view, PaintCounter &counter, int times)
{
    Run run;
    SearchField *field = view.searchField();
    for (int i = 0; i < times; ++i) {
        field->clear();
        // Goes through the alphabet and starts over: i = 26 types "a" again.
        QKeyEvent letter(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(u'a' + i % 26)));
        QApplication::sendEvent(field, &letter);
        // Lets the letter's own search and paint finish first; otherwise its paint could end the
        // wait for Backspace.
        for (int turn = 0; turn < 3; ++turn)
            QApplication::processEvents();
        counter.paints = 0;
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &back);
        while (counter.paints == 0)
            QApplication::processEvents();
        run.total.push_back(double(clock.nsecsElapsed()) / 1e6);
        // No index time is taken here, so print() puts the whole time down to the view.
        run.index.push_back(0);
        run.cpu.push_back(threadCpuMs() - cpuStart);
    }
    return run;
}

// The view's time is taken key by key, as total less index, before its percentiles. The p50 of
// index and view therefore need not add up to the p50 of the total.
void print(const char *label, const Run &run)
{
    std::vector<double> view(run.total.size());
    for (size_t i = 0; i < view.size(); ++i)
        view[i] = run.total[i] - run.index[i];
    std::printf("%-16s %3zu keys, key to paint: p50 %6.2f  p95 %6.2f  max %6.2f ms (GUI thread CPU p50 %6.2f  max "
                "%6.2f) | index p50 %5.2f  max %5.2f | view p50 %5.2f  max %5.2f\n",
                label, run.total.size(), percentile(run.total, 0.5), percentile(run.total, 0.95),
                percentile(run.total, 1.0), percentile(run.cpu, 0.5), percentile(run.cpu, 1.0),
                percentile(run.index, 0.5), percentile(run.index, 1.0), percentile(view, 0.5), percentile(view, 1.0));
}

// Walks one model through its tabs and modes, with a picture after each. The steps build on each
// other, so their order decides what the pictures show.
void grabAll(PickerView &view, PickerModel &model, const QString &dir)
{
    QDir().mkpath(dir);
    // A few turns of the event loop let pending layout and updates settle before the picture. The
    // file name's ending makes save() write PNG.
    auto shot = [&](const char *name) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        view.grab().save(dir + "/" + name + ".png");
    };
    using Tab = PickerModel::Tab;
    model.runSearch("");
    shot("memes");
    model.runSearch("coffee");
    shot("memes-coffee");
    model.runSearch("zzzz");
    shot("memes-empty");
    model.runSearch("");
    model.switchTab(Tab::collections);
    shot("collections");
    if (!model.collectionList().isEmpty()) {
        // Hands over a copy, so open() does not work on a reference into the list it may replace.
        model.open(CollectionInfo(model.collectionList()[0]));
        shot("collection-open");
    }
    // Must come before the picks are recorded below, while the tab has nothing to show.
    model.switchTab(Tab::recent);
    shot("recent-empty");
    model.switchTab(Tab::memes);
    // Taken while the memes tab is still showing, since switching tabs changes what results()
    // holds.
    const QList<Meme> picked = model.results().mid(0, 6);
    // Records 1, 2, 3, 1, 2, 3 picks for the six records, so their counts differ. The picks stay
    // in the user data that the later passes share.
    for (int i = 0; i < picked.size(); ++i)
        for (int n = 0; n <= i % 3; ++n)
            model.userData().recordPick(picked[i].id, "");
    model.switchTab(Tab::recent);
    shot("recent");
    model.switchTab(Tab::mine);
    shot("mine");
    model.switchTab(Tab::memes);
    model.setAccessibilityOK(false);
    model.move(1, 1);
    shot("memes-moved-no-accessibility");
    // Put back before the caption step, so the picture of the caption is taken without the notice.
    model.setAccessibilityOK(true);
    model.beginCaption();
    shot("caption");
}

}

int main(int argc, char **argv)
{
    // Qt reads this when the application object is made, so it must be set before the next line.
    // The offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An animation paints on its own, and such a paint would end the wait for a key too early.
    Theme::setAnimations(false);
    const QStringList args = app.arguments();
    // indexOf gives -1 for a missing option, and position 0 is the program itself, so the tests
    // below ask for more than 0. An option without a value after it is treated as not given.
    const qsizetype grabAt = args.indexOf("--grab");
    const qsizetype dataAt = args.indexOf("--data");

    // Holds the index files and the user data, and the catalogue as well when no --data is given.
    // It is deleted with its contents at the end of main(); a --data folder stays.
    QTemporaryDir work;
    const QString data = dataAt > 0 && dataAt + 1 < args.size() ? args[dataAt + 1] : work.filePath("catalogue");
    QString error;
    if (!Catalogue::ensure(data, 300, 100000, &error)) {
        std::fprintf(stderr, "catalogue: %s\n", qPrintable(error));
        return 1;
    }
    // The generator's first 10,000 stress records are the 10,000-record catalogue.
    const QList<Meme> large = readRecords(data + "/index_stress.json");
    const QList<Meme> stress = large.mid(0, 10000);
    if (stress.isEmpty()) {
        std::fprintf(stderr, "no records in %s/index_stress.json\n", qPrintable(data));
        return 1;
    }
    // Missing files are passed on as empty bytes. Without a result the passes run with no
    // collections set.
    const auto collections = CollectionIndex::fromJSON(readAll(data + "/collections.json"), readAll(data + "/stickers.json"));

    FolderStore store(data);
    NoDrag noDrag;
    // One object fills both roles, the store and the desktop.
    DragSource dragSource(noDrag, noDrag);
    UserData userData(work.filePath("userdata.json"));

    for (const auto &[label, memes] : {std::pair<const char *, QList<Meme>>{"10,000 records", stress},
                                       std::pair<const char *, QList<Meme>>{"100,000 records", large}}) {
        // The number of records is part of the file name. The full-page step below opens
        // index-10000.sqlite by name, so the two must stay in line.
        const auto index = LocalIndex::open(work.filePath(QString("index-%1.sqlite").arg(memes.size())));
        if (!index || !index->rebuild(memes, "bench")) {
            std::fprintf(stderr, "index could not be built\n");
            return 1;
        }
        PickerModel model(store, userData);
        model.currentRemote = [] { return nullptr; };
        double indexMs = 0;
        // Built on a worker in the program; only the hand-over is the GUI thread's.
        const auto catalogue = MemeCatalogue::of(memes);
        QElapsedTimer handOver;
        handOver.start();
        // The function holds the index by shared pointer, so the index lives as long as the model
        // keeps the function. indexMs is held by reference, so the measuring functions can clear
        // and read it.
        model.setIndex(
            [index, &indexMs](const SearchText &query, int limit) {
                QElapsedTimer clock;
                clock.start();
                QStringList ids = index->search(query, limit);
                indexMs += double(clock.nsecsElapsed()) / 1e6;
                return ids;
            },
            catalogue);
        std::printf("%-16s catalogue handed to the picker (first mix included): %.2f ms\n", label,
                    double(handOver.nsecsElapsed()) / 1e6);
        if (collections)
            model.setCollections(std::make_shared<CollectionIndex>(*collections));

        PickerView view(model, dragSource);
        // The same size for both catalogues, so the difference between their figures comes from
        // the number of records and not from the number of cells drawn.
        view.resize(680, 460);
        view.show();
        PaintCounter counter;
        // A scroll area's content is painted on its viewport, so the filter has to sit there; on
        // the grid itself it would miss those paints.
        view.grid()->viewport()->installEventFilter(&counter);
        QApplication::processEvents();

        typeEveryQuery(view, counter, indexMs); // warm: thumbnails decoded, caches full
        print(label, typeEveryQuery(view, counter, indexMs));
        backspaceToEmpty(view, counter, 5);
        // The joined label is a temporary that lives until the end of the whole statement, so its
        // characters stay valid while print() runs.
        print((label + std::string(", Backspace to empty")).c_str(), backspaceToEmpty(view, counter, 30));

        // The sizes are equal in the pass over the first 10,000 records, so the pictures are not
        // taken again for a larger catalogue.
        if (grabAt > 0 && grabAt + 1 < args.size() && memes.size() == stress.size())
            grabAll(view, model, args[grabAt + 1]);
    }

    // A full page: 60 cells in view at once.
    {
        // Opens the file that the first pass above filled, so nothing is rebuilt here.
        const auto index = LocalIndex::open(work.filePath("index-10000.sqlite"));
        PickerModel model(store, userData);
        model.currentRemote = [] { return nullptr; };
        model.setIndex([index](const SearchText &query, int limit) { return index->search(query, limit); }, MemeCatalogue::of(stress));
        model.runSearch("a");
        PickerView view(model, dragSource);
        // Comes to 996 by 1780 pixels, room for 6 columns and 10 rows of 158 each, which makes the
        // 60 cells.
        view.resize(6 * 158 + 28 + 20, 10 * 158 + 200);
        view.show();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // Both ends are included, hence the + 1 where the count is printed. The printed count
        // shows whether the whole page really was in view.
        const auto [first, last] = view.grid()->visibleRange();
        std::vector<double> ms, cpu;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            // repaint() paints before it returns, unlike update(), so the time needs no turn of
            // the event loop.
            view.grid()->viewport()->repaint();
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
        }
        std::printf("%-16s %3lld cells, paint: p50 %6.2f  p95 %6.2f  max %6.2f ms (GUI thread CPU p50 %6.2f  max %6.2f)\n",
                    "a full page", last - first + 1, percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 1.0),
                    percentile(cpu, 0.5), percentile(cpu, 1.0));
    }
    return 0;
}
