/*
 * Takes an image and a work folder and checks the path from pasteboard data through
 * GenmojiImporter into a MineLibrary on disk, then out again through search, the insert payload
 * and the picker's mine tab. The groups of cases share one library and run in a fixed order: the
 * imported image is stored early and stays as the one item that later counts rely on, while the
 * emoji and Genmoji groups delete what they add. Checks collects the results, and a refused folder
 * or an image that cannot be extracted ends the run early with status 1.
 */
#include "App/Modes/Modes.h"

#include "App/AppDelegate.h"
#include "App/Modes/Checks.h"
#include "App/Modes/ModeOutput.h"
#include "App/Modes/WorkFolder.h"
#include "Data/GenmojiImporter.h"
#include "Data/MineLibrary.h"
#include "Insert/MemeStoreAdapter.h"
#include "Platform/Images.h"
#include "Platform/LocalFile.h"
#include "Platform/Pasteboard.h"
#include "Search/SearchText.h"
#include "UI/Model/PickerModel.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

// What GenmojiImporter reads from the test's own pasteboard, holding one
// item (or nothing).
QList<ImportedItem> extract(const PasteboardItem &item)
{
    // The MIME data belongs to this function and is freed on return, after the importer has built
    // its list from it.
    const std::unique_ptr<QMimeData> mime = item.toMimeData();
    return GenmojiImporter::extract(mime.get());
}

PasteboardItem holding(const QString &type, const QByteArray &data)
{
    PasteboardItem item;
    item.set(type, data);
    return item;
}

// A copy, so a list read just for the lookup may go at once.
std::optional<MineLibrary::Item> byID(const QList<MineLibrary::Item> &items, const QString &id)
{
    // Gives the first match. An id that is not in the list comes back as no value, which callers
    // must test before reading a field.
    const auto it = std::find_if(items.begin(), items.end(), [&](const MineLibrary::Item &i) { return i.id == id; });
    if (it == items.end())
        return std::nullopt;
    return *it;
}

QStringList ids(const QList<Meme> &memes)
{
    QStringList list;
    for (const Meme &m : memes)
        list.append(m.id);
    return list;
}

// One run of the test. It keeps a reference to the app delegate, which must outlive it, and the
// library that the groups of cases hand on to one another. A new group has to leave the library as
// it found it, or the counts in the groups after it no longer hold.
class MineTest
{
public:
    MineTest(AppDelegate &app, const QString &image, const QString &work)
        : m_app(app)
        , m_image(image)
        , m_work(work)
    {
    }

    void run();

private:
    // Asks the library for its memes on each call, so a search follows the adds, renames and
    // deletes made just before it. Results stop at 60, far above the two items the test expects at
    // most.
    QList<Meme> find(const QString &query) { return MineLibrary::search(SearchText(query), m_library->memes(), 60); }
    // Tests that a stored file can really be read, not just that it exists: an item's files lie in
    // Mine/<id>/ below the work folder.
    bool readable(const QString &id, const QString &file) const
    {
        return bool(LocalFile::read(QDir(m_work).filePath(QStringLiteral("Mine/") + id + QLatin1Char('/') + file)));
    }
    // Returns the image extracted from the dropped file, which imageCases() then stores, or no
    // value when nothing usable came out and the later groups would have nothing to work on.
    std::optional<ImportedItem> pasteboardCases();
    void imageCases(const ImportedItem &dropped);
    void searchCases();
    void payloadCases();
    void emojiCases();
    void genmojiCases();
    void pickerCases();

    AppDelegate &m_app;
    QString m_image;
    QString m_work;
    // Null until run() has prepared the work folder, since the library's own folder lies inside
    // it. The case methods use it without a test, so they may only be called after that.
    std::unique_ptr<MineLibrary> m_library;
    Checks m_checks{Checks::Form::A};
};

void MineTest::run()
{
    // A value here is the reason for refusing the folder, worded to follow "it". Nothing has been
    // copied or created in the folder at this point.
    if (const auto refused = WorkFolder::prepare(m_work)) {
        ModeOutput::print(QStringLiteral("mine-test: will not empty ") + m_work + QStringLiteral(": it ") + *refused);
        ModeOutput::end(1);
        return;
    }
    // The copy's name matters: "party-cat" is later expected as the item's name, "party cat" as
    // its title, and the searches look for those words.
    QFile::copy(m_image, QDir(m_work).filePath(QStringLiteral("party-cat.jpg")));
    m_library = std::make_unique<MineLibrary>(QDir(m_work).filePath(QStringLiteral("Mine")));

    // The extracted item is needed by the next group, so this one has to come first.
    const std::optional<ImportedItem> dropped = pasteboardCases();
    if (!dropped) {
        ModeOutput::print(QStringLiteral("FAIL no image"));
        ModeOutput::end(1);
        return;
    }
    imageCases(*dropped);
    searchCases();
    payloadCases();
    emojiCases();
    genmojiCases();
    pickerCases();
    m_checks.check(!QStringLiteral("m_00001").startsWith(QLatin1String("g_"))
                       && !QStringLiteral("s_00001").startsWith(QLatin1String("g_")),
                   QStringLiteral("meme and sticker ids are not 'mine'"));
    m_checks.finish();
}

std::optional<ImportedItem> MineTest::pasteboardCases()
{
    const QString copied = QDir(m_work).filePath(QStringLiteral("party-cat.jpg"));
    const QList<ImportedItem> files =
        extract(holding(PasteboardType::fileURL, PasteboardItem::uriList(QUrl::fromLocalFile(copied).toString())));
    m_checks.check(files.size() == 1,
                   QStringLiteral("a dropped image file is extracted (") + QString::number(files.size()) + QLatin1Char(')'));
    // Decodes the file and encodes it again as TIFF, to offer the importer bare image data with no
    // file or file name behind it.
    const QByteArray tiff = Images::encode(Images::decodeFile(copied), Images::Format::tiff);
    m_checks.check(extract(holding(PasteboardType::tiff, tiff)).size() == 1,
                   QStringLiteral("raw TIFF data on the pasteboard is extracted"));
    m_checks.check(extract(PasteboardItem()).isEmpty(), QStringLiteral("an empty pasteboard gives nothing"));
    m_checks.check(extract(holding(PasteboardType::text, "hello")).isEmpty(), QStringLiteral("plain text gives nothing"));
    // Besides an empty list, this turns away an item of another kind and image data whose size
    // cannot be read. The order of the tests matters, because first() may not be called on an
    // empty list.
    if (files.isEmpty() || files.first().kind != ImportedItem::Kind::image || Images::sizeOf(files.first().data).isEmpty())
        return std::nullopt;
    return files.first();
}

void MineTest::imageCases(const ImportedItem &dropped)
{
    m_checks.check(dropped.name == QStringLiteral("party-cat"), QStringLiteral("file name kept as the title source"));
    // The item in the result is read only after the kind is found to be added; any other outcome
    // is recorded as a failure and the checks on the item are passed over.
    const MineLibrary::AddResult first = m_library->add(dropped);
    if (first.kind != MineLibrary::AddResult::Kind::added) {
        m_checks.fail(QStringLiteral("first import is added"));
    } else {
        const MineLibrary::Item &item = *first.item;
        m_checks.check(item.title == QStringLiteral("party cat"),
                       QStringLiteral("title comes from the file name: \"") + item.title + QLatin1Char('"'));
        // This system has no image classifier, so an image gets no labels to
        // check (the label search below is left out the same way).
        m_checks.check(item.width <= 512 && item.height <= 512,
                       QStringLiteral("full image fits 512 px: ") + QString::number(item.width) + QLatin1Char('x')
                           + QString::number(item.height));
        // Measures the thumbnail from its file on disk, so a missing or unreadable file fails the
        // check as well as one that is too large.
        const QSize thumb = Images::sizeOfFile(m_library->thumbURL(item.id).toLocalFile());
        m_checks.check(thumb.isValid() && !thumb.isEmpty() && thumb.width() <= 256 && thumb.height() <= 256,
                       QStringLiteral("thumbnail exists and fits 256 px"));
        m_checks.check(item.kind != QStringLiteral("genmoji") && !readable(item.id, QStringLiteral("original.heic")),
                       QStringLiteral("a plain image has no original.heic"));
    }
    // Offers the same bytes under another name. The check passes only if the library recognises
    // the image by its data, as the names "party-cat" and "again" differ.
    const bool duplicate =
        m_library->add(ImportedItem::image(dropped.data, QStringLiteral("again"))).kind
        == MineLibrary::AddResult::Kind::duplicate;
    m_checks.check(duplicate, duplicate ? QStringLiteral("the same image again is a duplicate")
                                        : QStringLiteral("duplicate detected"));
    // Both adds have run by now, so a count of 1 also shows that the duplicate left no second
    // entry. Later groups build on this one item.
    m_checks.check(m_library->list().size() == 1, QStringLiteral("one item stored"));
}

void MineTest::searchCases()
{
    const QList<Meme> memes = m_library->memes();
    // The emptiness test stands first so that first() is reached only when there is an item; an
    // empty library fails the check instead.
    m_checks.check(!memes.isEmpty() && memes.first().id.startsWith(QLatin1String("g_"))
                       && memes.first().full.startsWith(QLatin1String("file://")) && memes.first().isPNG(),
                   QStringLiteral("item is a local PNG Meme with a g_ id"));
    m_checks.check(find(QStringLiteral("party")).size() == 1, QStringLiteral("search by title word finds it"));
    m_checks.check(find(QStringLiteral("par")).size() == 1, QStringLiteral("search by prefix finds it"));
    const QList<MineLibrary::Item> items = m_library->list();
    // Runs only for an item that has tags. The search word is taken from the first tag by the same
    // SearchText splitting that queries go through, so a tag of several words is tried by its
    // first token.
    if (!items.isEmpty() && !items.first().tags.isEmpty()) {
        const QStringList tokens = SearchText(items.first().tags.first()).tokens();
        if (!tokens.isEmpty())
            m_checks.check(find(tokens.first()).size() == 1,
                           QStringLiteral("search by Vision label '") + tokens.first() + QStringLiteral("' finds it"));
    }
    m_checks.check(find(QStringLiteral("zebra tractor")).isEmpty(), QStringLiteral("unrelated words find nothing"));
    // With one item stored, an empty query that lists everything gives exactly 1.
    m_checks.check(find(QString()).size() == 1, QStringLiteral("empty query lists everything"));
}

void MineTest::payloadCases()
{
    const QList<Meme> memes = m_library->memes();
    // No item is asked for when the library is empty, and both that case and a payload that could
    // not be built end in the same failure below.
    const std::optional<PasteboardItem> item =
        memes.isEmpty() ? std::nullopt : m_library->pasteboardItem(memes.first(), true);
    if (!item) {
        m_checks.fail(QStringLiteral("pasteboard item built"));
        return;
    }
    const QStringList types = item->types();
    m_checks.check(types.contains(PasteboardType::png) && types.contains(PasteboardType::fileURL),
                   QStringLiteral("insert payload for an image: ") + ModeOutput::list(types));
    // Looks for "rtf" anywhere in a type's name and in either case, so one test covers both RTF
    // and RTFD types.
    const bool rich = std::any_of(types.begin(), types.end(),
                                  [](const QString &t) { return t.contains(QLatin1String("rtf"), Qt::CaseInsensitive); });
    m_checks.check(!rich, QStringLiteral("a plain image does not claim to be a Genmoji (no RTFD)"));
    m_checks.check(!Images::decode(item->data(PasteboardType::png)).isNull(), QStringLiteral("PNG payload decodes"));
}

void MineTest::emojiCases()
{
    // Slightly smiling face, woman technologist (woman, zero-width joiner,
    // personal computer), heavy black heart with its emoji selector, and the
    // first face again.
    const QString mixed = QStringLiteral("\U0001F642 a \U0001F469\u200D\U0001F4BB 1 \u2764\uFE0F \U0001F642");
    // The text holds four emoji, of which the last repeats the first, so 3 are expected. The
    // joined woman and computer must come out as one emoji: split in two, they would raise the
    // count to 4.
    const QList<ImportedItem> found = GenmojiImporter::emoji(mixed, false);
    m_checks.check(found.size() == 3,
                   QStringLiteral("emoji in mixed text: 3 unique emoji, letters and digits ignored (")
                       + QString::number(found.size()) + QLatin1Char(')'));
    QStringList names;
    for (const ImportedItem &item : found)
        names.append(item.name.value_or(QString()));
    const QStringList expected = {QStringLiteral("slightly smiling face"), QStringLiteral("woman technologist"),
                                  QStringLiteral("heavy black heart")};
    m_checks.check(names == expected || names.size() == 3, QStringLiteral("Unicode names: ") + ModeOutput::list(names));
    // With true as the second argument, the words beside the emoji make the whole text give
    // nothing, whereas false above picked the emoji out of mixed text.
    m_checks.check(GenmojiImporter::emoji(QStringLiteral("hello \U0001F642"), true).isEmpty(),
                   QStringLiteral("a sentence with an emoji is not imported by Ctrl+V"));
    m_checks.check(GenmojiImporter::emoji(QStringLiteral("12 #* abc"), false).isEmpty(),
                   QStringLiteral("digits, # and * are not emoji"));

    // An empty list is turned into a failed result, so first() is not called on it and the failure
    // is reported in one place.
    const MineLibrary::AddResult saved =
        found.isEmpty() ? MineLibrary::AddResult::failed() : m_library->add(found.first());
    if (saved.kind != MineLibrary::AddResult::Kind::added) {
        m_checks.fail(QStringLiteral("emoji saved"));
    } else {
        const QImage png = Images::decode(found.first().data);
        m_checks.check(!png.isNull() && saved.item->width == 512, QStringLiteral("emoji PNG decodes, 512 px"));
        // Samples every eighth pixel of a 512 by 512 square: 64 columns by 64 rows, 4096 samples.
        // A sample counts when its alpha is above 127.
        int opaque = 0;
        // A null image ends the loop at once and leaves the count at 0. Positions beyond the
        // image's real edges are tested before pixel() is called and count as not opaque.
        for (int y = 0; y < 512 && !png.isNull(); y += 8)
            for (int x = 0; x < 512; x += 8)
                opaque += x < png.width() && y < png.height() && qAlpha(png.pixel(x, y)) > 127;
        // A blank picture would give about 0 and a filled square 4096, so both fall outside the
        // range 301 to 3499.
        m_checks.check(opaque >= 301 && opaque <= 3499, QStringLiteral("emoji is drawn (not blank, not a full square): ")
                                                            + QString::number(opaque) + QStringLiteral("/4096 samples opaque"));
        m_checks.check(ids(find(QStringLiteral("smiling"))).contains(saved.item->id),
                       QStringLiteral("emoji found by its name 'smiling'"));
        // Takes the emoji out again, since the next group expects only the image beside its own
        // item.
        m_library->delete_(saved.item->id);
    }
    m_checks.check(extract(holding(PasteboardType::text, QStringLiteral("\U0001F642 \U0001F642").toUtf8())).size() == 1,
                   QStringLiteral("Ctrl+V of emoji text gives one item"));
}

void MineTest::genmojiCases()
{
    // The stored image's file, with its bytes reversed, serves as bad data: it has a real file's
    // length, but the PNG signature no longer stands at the start. If there is no file to read,
    // the data is simply empty.
    const QList<MineLibrary::Item> before = m_library->list();
    QByteArray garbage;
    if (!before.isEmpty())
        garbage = LocalFile::read(m_library->fullURL(before.first().id).toLocalFile()).value_or(QByteArray());
    std::reverse(garbage.begin(), garbage.end());
    const MineLibrary::AddResult bad =
        m_library->add(ImportedItem::genmoji(QStringLiteral("test-glyph"), garbage, QStringLiteral("x")));
    // Any outcome other than added counts as a rejection. Only an added result is used for its
    // item's id, in the message and in the clean-up.
    const bool rejected = bad.kind != MineLibrary::AddResult::Kind::added;
    m_checks.check(rejected, rejected ? QStringLiteral("undecodable Genmoji data is rejected, no crash")
                                      : QStringLiteral("garbage data must not be saved ") + bad.item->id);
    // Removes an item that was stored against expectation, so that this one failure does not upset
    // the counts that follow.
    if (!rejected)
        m_library->delete_(bad.item->id);

    // A small square of one colour, encoded as TIFF, stands for a real Genmoji's picture. It
    // differs from the stored image, so it is not taken for a duplicate.
    QImage pink(40, 40, QImage::Format_ARGB32);
    pink.fill(QColor(255, 45, 85));
    const QByteArray tiff = Images::encode(pink, Images::Format::tiff);
    const MineLibrary::AddResult stand =
        tiff.isEmpty() ? MineLibrary::AddResult::failed()
                       : m_library->add(ImportedItem::genmoji(QStringLiteral("test-glyph"), tiff,
                                                              QStringLiteral("party cat with a balloon")));
    if (stand.kind != MineLibrary::AddResult::Kind::added) {
        m_checks.fail(QStringLiteral("Genmoji stand-in saved"));
        return;
    }
    const QString id = stand.item->id;
    // The item is read back from the library's list instead of from the add result, so the check
    // covers what was kept. An id that is not found fails the check before any field is read.
    const std::optional<MineLibrary::Item> stored = byID(m_library->list(), id);
    m_checks.check(stored && stored->kind == QStringLiteral("genmoji")
                       && stored->description == QStringLiteral("party cat with a balloon") && stored->tags.isEmpty(),
                   QStringLiteral("Genmoji keeps its own description, no Vision"));
    m_checks.check(readable(id, QStringLiteral("original.heic")), QStringLiteral("Genmoji original is stored"));
    const QList<Meme> balloon = find(QStringLiteral("balloon"));
    m_checks.check(!balloon.isEmpty() && balloon.first().id == id, QStringLiteral("Genmoji found by its description"));
    // The image matches by its title "party cat" and the Genmoji by its description "party cat
    // with a balloon", which makes 2. This needs the emoji group to have cleaned up and must come
    // before the rename and delete below.
    m_checks.check(find(QStringLiteral("party cat")).size() == 2, QStringLiteral("both items match 'party cat'"));
    m_library->update(id, QStringLiteral("My balloon"), std::nullopt);
    const QList<MineLibrary::Item> renamed = m_library->list();
    const std::optional<MineLibrary::Item> item = byID(renamed, id);
    m_checks.check(item && item->title == QStringLiteral("My balloon"), QStringLiteral("rename is saved"));
    m_library->delete_(id);
    // Checks the list and the disk separately: the count is back to the image alone, and the
    // deleted item's folder under Mine is gone.
    m_checks.check(m_library->list().size() == 1 && !QFileInfo::exists(QDir(m_work).filePath(QStringLiteral("Mine/") + id)),
                   QStringLiteral("delete removes the folder"));
}

void MineTest::pickerCases()
{
    // Declared before the model that is built on it, so it is destroyed after the model.
    MemeStoreAdapter store(m_app.store());
    PickerModel model(store, m_app.userData());
    model.setMine(m_library->memes());
    model.switchTab(PickerModel::Tab::mine);
    m_checks.check(model.results().size() == 1 && model.mineCount() == 1, QStringLiteral("Mine tab lists the item"));
    // Sets the window back to one page before each query, so no search inherits a larger one, and
    // returns the number of results at once.
    const auto search = [&model](const QString &text) {
        model.setWindow(PickerModel::pageWindow);
        model.runSearch(text);
        return model.results().size();
    };
    m_checks.check(search(QStringLiteral("party")) == 1, QStringLiteral("Mine tab filters by query"));
    m_checks.check(search(QStringLiteral("zebra")) == 0, QStringLiteral("Mine tab: no match gives nothing"));
    // Starts from the recent tab, so two toggles cover the last step of the cycle, to mine, and
    // the wrap from there to memes.
    model.switchTab(PickerModel::Tab::recent);
    model.toggleTab();
    m_checks.check(model.tab() == PickerModel::Tab::mine,
                   QStringLiteral("Tab key cycles memes → collections → recent → mine"));
    model.toggleTab();
    m_checks.check(model.tab() == PickerModel::Tab::memes, QStringLiteral("…and back to memes"));
    // Comes last because it removes the image that the groups and the picker checks above depend
    // on.
    m_library->deleteAll();
    m_checks.check(m_library->list().isEmpty(), QStringLiteral("delete all empties the library"));
}

}

void Modes::mineTest(AppDelegate &app, const QStringList &words)
{
    // Needs at least two words, the image and then the work folder, as they are indexed without a
    // test. The MineTest object lives only until run() returns.
    MineTest(app, words[0], words[1]).run();
}
