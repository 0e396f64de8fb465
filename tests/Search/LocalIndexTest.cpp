/*
 * Checks LocalIndex against real SQLite files in a temporary folder: what a search finds and in
 * which order, what survives a reopening, and what happens when the file or the disk fails. A test
 * fills the index with rebuild() and reads it back through loadCached(), signature() and search(),
 * often after dropping the index and opening the file again. Trouble comes from outside, through a
 * second connection, rewritten file bytes or a full disk, and is judged by the log lines, the .bad
 * copy and the answers still given. The last test holds a rebuild in mid-transaction and compares
 * the searches made meanwhile with those of RawSearch.
 */
#include "Search/LocalIndex.h"

#include "Platform/SystemLog.h"
#include "Search/RawSearch.h"
#include "support/Files.h"
#include "support/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

// The text fields stay unset, so a match can be traced to the words a test puts in. The thumbnail
// path begins with thumbs/, which the damage test looks for in the raw file bytes.
Meme meme(const QString &id, std::optional<std::int64_t> popularity = std::nullopt)
{
    Meme m;
    m.id = id;
    m.thumb = "thumbs/" + id + ".jpg";
    m.full = "images/" + id + ".png";
    m.width = 100;
    m.height = 100;
    m.bytes = 1000;
    m.popularity = popularity;
    return m;
}

// The cached records as a list; empty when there are none.
QList<Meme> cached(LocalIndex &index)
{
    const auto catalogue = index.loadCached();
    return catalogue ? catalogue->memes() : QList<Meme>();
}

// The system log, captured for one test.
struct LogCapture {
    QStringList lines;
    LogCapture()
    {
        // The callback holds this object's address, so the capture has to be taken off again
        // before the lines are gone; the destructor does so. Tests create it just before the step
        // whose messages they check.
        SystemLog::setCapture([this](const QString &l) { lines << l; });
    }
    ~LogCapture() { SystemLog::setCapture({}); }
};

// A second connection to the same file, as another process would have.
struct Raw {
    sqlite3 *db = nullptr;
    explicit Raw(const QString &path) { sqlite3_open(path.toUtf8().constData(), &db); }
    ~Raw() { sqlite3_close(db); }
    // Gives SQLite's result code, for tests to compare with SQLITE_OK. A statement may leave a
    // transaction open, and its locks then last until COMMIT or until the connection closes.
    int exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
};

class LocalIndexTest : public ::testing::Test {
protected:
    // The order matters: the index is opened at a path inside dir, so dir must exist first and be
    // removed last. Nothing here creates the folder sub, so opening the index has to.
    QTemporaryDir dir;
    QString path() const { return dir.filePath("sub/index.sqlite"); }
    std::shared_ptr<LocalIndex> index = LocalIndex::open(path());
};

} // namespace

TEST(LocalIndexTokens, MatchTextQuotesEachRawSpanAsAPrefix)
{
    // In FTS5 a quoted string is plain text, so OR, NOT and NEAR lose their meaning as operators,
    // and the star behind the closing quote makes it a prefix. Underscore, colon and brackets
    // separate words: ocr_text:cat becomes ocr, text and cat. Input without a single word gives an
    // empty string.
    const std::pair<const char *, const char *> cases[] = {
        {"Cat, MEMES!", R"("Cat"* "MEMES"*)"},
        {"Καφές ёлка", R"("Καφές"* "ёлка"*)"},
        {"he said \"hi\" OR NOT x*", R"("he"* "said"* "hi"* "OR"* "NOT"* "x"*)"},
        {"ocr_text:cat NEAR(a b)", R"("ocr"* "text"* "cat"* "NEAR"* "a"* "b"*)"},
        {"\"\"\"", ""},
        {"", ""},
    };
    for (const auto &[query, match] : cases)
        EXPECT_EQ(LocalIndex::matchText(QString::fromUtf8(query)), QString::fromUtf8(match)) << query;
}

TEST_F(LocalIndexTest, EveryTokenMustStartAWordOfTheRecord)
{
    ASSERT_TRUE(index);
    Meme grumpy = meme("grumpy");
    grumpy.template_ = "Grumpy Cat";
    grumpy.keywords = {"memes", "no"};
    Meme cat = meme("cat");
    cat.ocr_text = "a cat";
    ASSERT_TRUE(index->rebuild({grumpy, cat}, "s1"));

    // Both records contain cat, but just one has a word beginning with memes: every word of the
    // query must match, though not in the same field, since Cat is in the template and memes in
    // the keywords.
    EXPECT_EQ(index->search("Cat, MEMES!", 60), QStringList{"grumpy"});
    EXPECT_EQ(index->search("gru", 60), QStringList{"grumpy"});
    EXPECT_EQ(index->search("mem no", 60), QStringList{"grumpy"});
    EXPECT_EQ(index->search("cat", 60).size(), 2);
    // A query without words finds nothing, rather than the whole catalogue.
    EXPECT_TRUE(index->search("?!", 60).isEmpty());
    EXPECT_TRUE(index->search("dog", 60).isEmpty());
    EXPECT_TRUE(index->search("cat", 0).isEmpty());
}

TEST_F(LocalIndexTest, ColumnWeightsThenPopularity)
{
    // One record per column, each holding the word and nothing else, so only
    // the column weight tells them apart; keywords and use_cases weigh alike
    // and fall back to popularity.
    Meme ocr = meme("ocr"), tpl = meme("tpl"), kw = meme("kw", 1), uc = meme("uc", 2), emo = meme("emo"),
         desc = meme("desc", 100);
    ocr.ocr_text = "zebra";
    tpl.template_ = "zebra";
    kw.keywords = {"zebra"};
    uc.use_cases = {"zebra"};
    emo.emotions = {"zebra"};
    desc.description = "zebra";
    ASSERT_TRUE(index->rebuild({desc, emo, kw, uc, tpl, ocr}, "s"));
    // The description has by far the highest popularity, 100, and was inserted first, yet comes
    // last: popularity counts only between equal weights, as for uc with 2 ahead of kw with 1.
    EXPECT_EQ(index->search("zeb", 60), QStringList({"ocr", "tpl", "uc", "kw", "emo", "desc"}));
}

TEST_F(LocalIndexTest, EqualMatchesByPopularityMissingCountsAsZero)
{
    QList<Meme> memes;
    // The missing value must land between 1 and -1, where zero belongs. Nine thousand million does
    // not fit in 32 bits, so a narrower column or conversion would spoil the order.
    for (auto [id, pop] : std::initializer_list<std::pair<const char *, std::optional<std::int64_t>>>{
             {"none", std::nullopt}, {"neg", -1}, {"five", 5}, {"huge", 9000000000LL}, {"one", 1}}) {
        Meme m = meme(id, pop);
        m.ocr_text = "same words";
        memes << m;
    }
    ASSERT_TRUE(index->rebuild(memes, "s"));
    EXPECT_EQ(index->search("same", 60), QStringList({"huge", "five", "one", "none", "neg"}));
}

TEST_F(LocalIndexTest, LimitGivesTheBestOnes)
{
    QList<Meme> memes;
    for (int i = 0; i < 500; ++i) {
        Meme m = meme(QString("m%1").arg(i), i);
        m.keywords = {"common"};
        memes << m;
    }
    ASSERT_TRUE(index->rebuild(memes, "s"));
    // Popularity equals the number in the id, so the 60 best run from m499 down to m440. Taking
    // the first 60 matches and sorting afterwards would give other records.
    const QStringList ids = index->search("c", 60);
    ASSERT_EQ(ids.size(), 60);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(ids[i], QString("m%1").arg(499 - i));
    EXPECT_EQ(index->search("common", 1000).size(), 500);
}

TEST_F(LocalIndexTest, ReopenKeepsRecordsInOrderAndSignature)
{
    EXPECT_FALSE(index->signature());
    EXPECT_FALSE(index->loadCached());
    // The ids sort the other way round than the records are stored, so a list read back in id
    // order would fail the comparison below.
    Meme a = meme("b-first", 3), b = meme("a-second");
    a.ocr_text = "hello";
    b.blur = "xyz";
    b.actions = QStringList{"wave"};
    ASSERT_TRUE(index->rebuild({a, b}, "sig-1"));
    ASSERT_TRUE(index->rebuild({a, b}, "sig-2")); // replaces, never adds
    index.reset();

    auto again = LocalIndex::open(path());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->signature(), "sig-2");
    EXPECT_EQ(cached(*again), (QList<Meme>{a, b}));
    EXPECT_EQ(again->search("hel", 60), QStringList{"b-first"});
}

TEST_F(LocalIndexTest, EmptyRebuildEmptiesBothTablesAndStoresSignature)
{
    Meme a = meme("a");
    a.ocr_text = "hello";
    ASSERT_TRUE(index->rebuild({a}, "old"));
    ASSERT_TRUE(index->rebuild(QList<Meme>{}, "new"));
    // No records means no catalogue, but the signature is still stored, which tells an emptied
    // index from one that was never filled.
    EXPECT_FALSE(index->loadCached());
    EXPECT_EQ(index->signature(), "new");
    EXPECT_TRUE(index->search("hello", 60).isEmpty());
}

TEST_F(LocalIndexTest, RepeatedIdKeepsFirstRowButIndexesBoth)
{
    Meme first = meme("dup", 1), second = meme("dup", 2);
    first.ocr_text = "first";
    second.ocr_text = "second";
    ASSERT_TRUE(index->rebuild({first, second}, "s"));
    // The records table holds one row per id and the first one wins, while the text of both is
    // indexed: the word second leads to dup although the cached record does not contain it.
    EXPECT_EQ(cached(*index), QList<Meme>{first});
    EXPECT_EQ(index->search("second", 60), QStringList{"dup"});
}

TEST_F(LocalIndexTest, FailedInsertRollsBackAndKeepsOldSignature)
{
    Meme a = meme("a");
    a.ocr_text = "alpha";
    ASSERT_TRUE(index->rebuild({a}, "old"));
    {
        // The trigger is stored in the file, so it also fires for the index's own connection. The
        // block closes this second connection before the rebuild, which then fails for no other
        // reason than the refusal.
        Raw other(path());
        ASSERT_EQ(other.exec("CREATE TRIGGER refuse BEFORE INSERT ON memes WHEN NEW.id = 'bad' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  SQLITE_OK);
    }
    // The good record goes in before the refused one, so the rollback has something to undo: beta
    // must not be found afterwards.
    Meme b = meme("b"), bad = meme("bad");
    b.ocr_text = "beta";
    LogCapture log;
    EXPECT_FALSE(index->rebuild({b, bad}, "new"));
    EXPECT_EQ(index->signature(), "old");
    EXPECT_EQ(cached(*index), QList<Meme>{a});
    EXPECT_EQ(index->search("alpha", 60), QStringList{"a"});
    EXPECT_TRUE(index->search("beta", 60).isEmpty());
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_TRUE(log.lines[0].startsWith("sqlite: refused in INSERT INTO memes")) << log.lines[0].toStdString();
}

TEST_F(LocalIndexTest, FailedCommitRollsBackAndKeepsOldSignature)
{
    Meme a = meme("a");
    a.ocr_text = "alpha";
    ASSERT_TRUE(index->rebuild({a}, "old"));
    index.reset();

    // In rollback-journal mode a reader's shared lock makes COMMIT busy.
    Raw reader(path());
    ASSERT_EQ(reader.exec("PRAGMA journal_mode=DELETE"), SQLITE_OK);
    // The transaction stays open after the SELECT, and with it the shared lock. A writer can still
    // prepare its changes beside such a reader and is stopped only at COMMIT, which is the step
    // this test is about.
    ASSERT_EQ(reader.exec("BEGIN; SELECT count(*) FROM memes;"), SQLITE_OK);
    LogCapture log;
    index = LocalIndex::open(path());
    ASSERT_TRUE(index);
    Meme b = meme("b");
    b.ocr_text = "beta";
    EXPECT_FALSE(index->rebuild({b}, "new"));
    EXPECT_TRUE(log.lines.contains("sqlite: database is locked in COMMIT")) << log.lines.join("\n").toStdString();
    reader.exec("COMMIT");

    EXPECT_EQ(index->signature(), "old");
    EXPECT_EQ(cached(*index), QList<Meme>{a});
    EXPECT_TRUE(index->search("beta", 60).isEmpty());
    // Once the reader is gone the same rebuild goes through.
    EXPECT_TRUE(index->rebuild({b}, "new"));
    EXPECT_EQ(index->signature(), "new");
}

TEST_F(LocalIndexTest, AccentedGreekAndCyrillicTypedExactly)
{
    Meme greek = meme("greek"), cyr = meme("cyr"), latin = meme("latin");
    greek.ocr_text = "Καφές πρωί";
    cyr.keywords = {"ёлка", "Йогурт"};
    latin.template_ = "Crème brûlée";
    ASSERT_TRUE(index->rebuild({greek, cyr, latin}, "s"));
    // Case is folded in Greek and Cyrillic too; the capital form of καφές ends in Σ and must still
    // meet the final ς of the text. For Latin letters the accent may be left out, so creme finds
    // Crème.
    const std::pair<const char *, const char *> cases[] = {
        {"Καφές", "greek"}, {"καφές", "greek"}, {"ΚΑΦΈΣ", "greek"}, {"Καφ", "greek"}, {"πρωί", "greek"},
        {"ёлка", "cyr"},    {"Йогурт", "cyr"},  {"йог", "cyr"},     {"creme", "latin"}, {"BRÛLÉE", "latin"},
    };
    for (const auto &[query, id] : cases)
        EXPECT_EQ(index->search(QString::fromUtf8(query), 60), QStringList{id}) << query;
}

TEST_F(LocalIndexTest, QueryLanguageCharactersAreWords)
{
    Meme a = meme("a");
    // The text contains or, and, not, near, ocr and text as ordinary words, so each query below
    // matches once its operators are read as words. Read as FTS5 syntax, some of them, such as an
    // opening bracket alone, would be errors.
    a.ocr_text = "he said hi or nothing and not ocr text near";
    ASSERT_TRUE(index->rebuild({a}, "s"));
    LogCapture log;
    for (const char *query : {"he said \"hi\"", "\"he", "said\"\"", "hi OR nothing", "NOT", "he AND", "ocr_text:he",
                              "NEAR(he said)", "he*", "(hi", "^he", "-he", "+he"})
        EXPECT_EQ(index->search(query, 60), QStringList{"a"}) << query;
    EXPECT_TRUE(index->search("\"\"\"", 60).isEmpty());
    // An FTS5 syntax error would have been logged, so the silence shows that none of the queries
    // was passed on as an expression.
    EXPECT_TRUE(log.lines.isEmpty());
}

namespace {

// A catalogue large enough to fill many pages of each table.
QList<Meme> catalogue(int count)
{
    QList<Meme> memes;
    for (int i = 0; i < count; ++i) {
        Meme m = meme(QString("m%1").arg(i), i);
        m.ocr_text = QString("when the deploy works on friday number %1").arg(i);
        m.keywords = {"deploy", "friday", QString("k%1").arg(i)};
        memes << m;
    }
    return memes;
}

QByteArray overwritten(QByteArray bytes, qsizetype at, const QByteArray &with)
{
    // Replaces as many bytes as it inserts, so the file keeps its length and the other pages their
    // places. The caller's bytes stay intact because the array is taken by value.
    bytes.replace(at, with.size(), with);
    return bytes;
}

} // namespace

TEST_F(LocalIndexTest, ADamagedFileIsKeptAsBadAndAnEmptyIndexTakesItsPlace)
{
    const QList<Meme> memes = catalogue(300);
    ASSERT_TRUE(index->rebuild(memes, "sig"));
    index.reset(); // the log goes into the file
    const QByteArray intact = readAll(path());
    // Page 8 is overwritten below, so the file must reach well beyond it.
    ASSERT_GT(intact.size(), 16 * 4096);
    ASSERT_FALSE(QFile::exists(path() + "-wal"));

    // Every record's JSON carries its thumbnail path; a control character
    // inside a JSON string makes the row undecodable.
    QByteArray records = intact;
    // Turns thumbs into th, a control character and mbs. The length stays the same and SQLite's
    // own page structure stays valid, so only decoding the records can reveal this damage.
    for (qsizetype at = 0; (at = records.indexOf("thumbs/m", at)) >= 0; ++at)
        records[at + 2] = '\x01';
    const std::pair<const char *, QByteArray> cases[] = {
        {"garbage", QByteArray(8192, 'x')},
        {"only the start of a header", intact.left(10)},
        {"truncated", intact.left(intact.size() / 2)},
        {"a page overwritten", overwritten(intact, 8 * 4096, QByteArray(4096, '\xab'))},
        {"record bytes overwritten", records},
    };
    for (const auto &[name, damaged] : cases) {
        SCOPED_TRACE(name);
        writeAll(path(), damaged);
        // The copy left by the previous case would otherwise pass for this one's.
        QFile::remove(path() + ".bad");
        LogCapture log;
        index = LocalIndex::open(path());
        ASSERT_TRUE(index);
        // Damage may show at the opening or only when the records are decoded, so the catalogue is
        // asked for before the signature and the .bad file are checked. The log capture covers
        // both steps.
        EXPECT_FALSE(index->loadCached());
        EXPECT_FALSE(index->signature()); // so the next download rebuilds it
        // The copy must equal the damaged file byte for byte, so nothing may be written to the
        // file before it is set aside.
        EXPECT_EQ(readAll(path() + ".bad"), damaged);
        EXPECT_EQ(log.lines.filter(QRegularExpression(
                      "^local index index.sqlite damaged \\(.+\\): kept as index.sqlite.bad, starting an empty one$"))
                      .size(),
                  1)
            << log.lines.join("\n").toStdString();

        // The replacement must be a full index: it takes the catalogue, answers searches and still
        // holds the records after another opening.
        ASSERT_TRUE(index->rebuild(memes, "sig"));
        EXPECT_EQ(index->search("friday", 500).size(), 300);
        index.reset();
        index = LocalIndex::open(path());
        EXPECT_EQ(cached(*index), memes);
        index.reset();
    }
}

TEST_F(LocalIndexTest, AFewUnreadableRecordsAreSkippedMoreMarkTheFileDamaged)
{
    ASSERT_TRUE(index->rebuild(catalogue(10), "sig"));
    Raw other(path());
    ASSERT_EQ(other.exec("UPDATE memes SET json = X'7B7D' WHERE id IN ('m0', 'm1')"), SQLITE_OK); // {}
    ASSERT_EQ(other.exec("UPDATE memes SET json = X'' WHERE id = 'm2'"), SQLITE_OK);
    // Two records hold an empty object and one holds nothing, so three of ten do not decode. They
    // are left out, seven remain, and the file is kept.
    EXPECT_EQ(cached(*index).size(), 7);
    EXPECT_FALSE(QFile::exists(path() + ".bad"));

    // A fourth bad record, now broken JSON, tips the balance: the same index object drops the file
    // and goes on with an empty one, without being opened again.
    ASSERT_EQ(other.exec("UPDATE memes SET json = X'7B' WHERE id = 'm3'"), SQLITE_OK); // {
    LogCapture log;
    EXPECT_FALSE(index->loadCached());
    EXPECT_TRUE(log.lines.contains("local index index.sqlite damaged (4 records do not decode): kept as "
                                   "index.sqlite.bad, starting an empty one"))
        << log.lines.join("\n").toStdString();
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
    EXPECT_FALSE(index->signature());
    EXPECT_TRUE(index->search("friday", 60).isEmpty());
}

TEST_F(LocalIndexTest, ARepairWhileTheCopyIsCutInTheBackgroundKeepsOnlyTheNewFile)
{
    ASSERT_TRUE(index->rebuild(catalogue(3000), "old"));
    index.reset();
    {
        // Without its stored copy the opening cuts one in the background.
        Raw other(path());
        // Four undecodable records are enough to have the file declared damaged when the catalogue
        // is loaded, as in the test above. The opening itself still succeeds.
        ASSERT_EQ(other.exec("DELETE FROM terms; UPDATE memes SET json = X'7B' WHERE rowid <= 4"), SQLITE_OK);
    }
    index = LocalIndex::open(path());
    ASSERT_TRUE(index);
    EXPECT_FALSE(index->loadCached());
    ASSERT_TRUE(QFile::exists(path() + ".bad"));

    Meme fresh = meme("fresh");
    // The word friday is in each old record as well, so a copy cut from the old file and put in
    // place late would show up as extra ids in the search below.
    fresh.ocr_text = "friday again";
    ASSERT_TRUE(index->rebuild({fresh}, "new"));
    EXPECT_EQ(index->search("friday", 60), QStringList{"fresh"});
    EXPECT_TRUE(index->searchesInMemory());
    index.reset();
    // Opened once more to show that nothing of the old catalogue was written into the new file
    // either.
    index = LocalIndex::open(path());
    EXPECT_EQ(cached(*index), QList<Meme>{fresh});
    EXPECT_EQ(index->search("friday", 60), QStringList{"fresh"});
}

TEST_F(LocalIndexTest, ARebuildThatMeetsDamageStartsOverOnAnEmptyFile)
{
    const QList<Meme> memes = catalogue(300);
    ASSERT_TRUE(index->rebuild(memes, "old"));
    index.reset();
    index = LocalIndex::open(path());
    ASSERT_TRUE(index);
    // Damaged after the opening's check, as a failing disk would.
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray page(4096, '\xab');
    // Overwrites every third page from the third on, under the open connection. The first two
    // pages stay whole, and the condition keeps the writes short of the file's end, so its size
    // does not change.
    for (qint64 at = 2 * 4096; at + 4096 < file.size(); at += 3 * 4096) {
        file.seek(at);
        file.write(page);
    }
    file.close();

    LogCapture log;
    // The caller sees an ordinary success: the rebuild meets the damage, sets the file aside and
    // stores the new catalogue in a fresh one, with a single log line about it.
    ASSERT_TRUE(index->rebuild(memes.mid(0, 5), "new"));
    EXPECT_TRUE(QFile::exists(path() + ".bad"));
    EXPECT_EQ(log.lines.filter("damaged (database disk image is malformed): kept as index.sqlite.bad").size(), 1)
        << log.lines.join("\n").toStdString();
    EXPECT_EQ(index->signature(), "new");
    EXPECT_EQ(cached(*index), memes.mid(0, 5));
    EXPECT_EQ(index->search("friday", 60).size(), 5);
}

TEST_F(LocalIndexTest, WithNoRoomAnIntactFileIsSearchedInPlaceUntilARebuildFindsRoom)
{
    const QList<Meme> memes = catalogue(300);
    ASSERT_TRUE(index->rebuild(memes, "old"));
    index.reset();
    {
        // A start that was killed leaves its last catalogue in the log.
        Raw other(path());
        // With automatic checkpoints off, the new signature stays in the log file. Both files are
        // copied while this connection is still open, because closing it would move the log into
        // the database and delete it.
        ASSERT_EQ(other.exec("PRAGMA wal_autocheckpoint=0; UPDATE meta SET v = 'in-log' WHERE k = 'sig'"), SQLITE_OK);
        for (const char *file : {"", "-wal"})
            ASSERT_TRUE(QFile::copy(path() + file, dir.filePath(QString("killed") + file)));
    }
    // Puts the copied pair in place of the cleanly closed file, so the next opening finds a log
    // with a change that the main file lacks.
    for (const char *file : {"", "-wal"}) {
        QFile::remove(path() + file);
        ASSERT_TRUE(QFile::rename(dir.filePath(QString("killed") + file), path() + file));
    }

    LogCapture log;
    {
        const FullDisk full;
        index = LocalIndex::open(path());
        ASSERT_TRUE(index);
        EXPECT_TRUE(index->readOnly());
        // This value is only in the log, so reading it proves that the log is taken into account
        // even though nothing can be written.
        EXPECT_EQ(index->signature(), "in-log");
        EXPECT_EQ(cached(*index), memes);
        EXPECT_EQ(index->search("friday", 500).size(), 300);
        // The failed rebuild must leave the old catalogue searchable, and the index stays
        // read-only.
        EXPECT_FALSE(index->rebuild(memes.mid(0, 5), "new"));
        EXPECT_TRUE(index->readOnly());
        EXPECT_EQ(index->search("friday", 500).size(), 300);
    }
    // Lack of room is not damage, so no file is set aside. The notice is expected exactly twice
    // over the opening and the failed rebuild.
    EXPECT_FALSE(QFile::exists(path() + ".bad"));
    EXPECT_EQ(log.lines.filter("local index: no room to write (disk I/O error), searching it as it stands").size(), 2)
        << log.lines.join("\n").toStdString();

    // Room again: the next rebuild goes through and the file is as usual.
    ASSERT_TRUE(index->rebuild(memes.mid(0, 5), "new"));
    EXPECT_FALSE(index->readOnly());
    EXPECT_EQ(index->search("friday", 500).size(), 5);
    index.reset();
    index = LocalIndex::open(path());
    EXPECT_FALSE(index->readOnly());
    EXPECT_EQ(index->signature(), "new");
}

TEST_F(LocalIndexTest, AFileHeldByAnotherConnectionIsWaitedForNotReadAsEmptyOrDamaged)
{
    const QList<Meme> memes = catalogue(3);
    ASSERT_TRUE(index->rebuild(memes, "kept"));
    index.reset();
    Raw other(path());
    // Outside write-ahead mode an exclusive transaction keeps even readers out. A file in this
    // state could be mistaken for an unreadable one, which the checks on .bad and on the records
    // rule out.
    ASSERT_EQ(other.exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; CREATE TABLE held(x);"), SQLITE_OK);
    // Held for a moment, as by a closing connection's checkpoint or another
    // process's commit; the open below meets it unless it is very late.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    LogCapture log;
    index = LocalIndex::open(path());
    // Joined before the first assertion, since a failed one returns from the test and destroying a
    // thread that is still joinable ends the program.
    release.join();
    ASSERT_TRUE(index);
    EXPECT_FALSE(QFile::exists(path() + ".bad"));
    EXPECT_EQ(index->search("friday", 60).size(), 3);
    EXPECT_EQ(cached(*index), memes);
    EXPECT_EQ(index->signature(), "kept");
    EXPECT_TRUE(log.lines.filter("database is locked").isEmpty()) << log.lines.join("\n").toStdString();
}

TEST_F(LocalIndexTest, UnopenablePathGivesNothing)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent of this path is an ordinary file, so no folder can be made there; the second path
    // is itself a folder. Both must give an empty pointer and not an index that fails later.
    EXPECT_FALSE(LocalIndex::open(dir.filePath("file/index.sqlite")));
    EXPECT_FALSE(LocalIndex::open(dir.path()));
}

TEST_F(LocalIndexTest, UndecodableRowsAreSkipped)
{
    Meme a = meme("a"), b = meme("b");
    ASSERT_TRUE(index->rebuild({a, b}, "s"));
    Raw other(path());
    ASSERT_EQ(other.exec("UPDATE memes SET json = X'7B7D' WHERE id = 'a'"), SQLITE_OK); // {}
    // This row never had a record, and its empty value cannot be decoded. Together with a that
    // makes two bad rows, which are skipped without giving up the file.
    ASSERT_EQ(other.exec("INSERT INTO memes VALUES('c', X'')"), SQLITE_OK);
    EXPECT_EQ(cached(*index), QList<Meme>{b});
}

TEST_F(LocalIndexTest, ALargeCatalogueLoadsWholeAndInOrder)
{
    // Enough rows for the load to share its decoding among threads.
    QList<Meme> memes;
    for (int i = 0; i < 5000; ++i) {
        // 7919 and 5000 have no common factor, so the ids are all different but out of order: r0,
        // r2919, r838 and so on. Records sorted by id, or joined in the wrong order after being
        // decoded in parts, would not match the list.
        Meme m = meme(QString("r%1").arg((i * 7919) % 5000), i);
        m.ocr_text = QString("text %1").arg(i);
        memes << m;
    }
    ASSERT_TRUE(index->rebuild(memes, "s"));
    Raw other(path());
    ASSERT_EQ(other.exec("UPDATE memes SET json = X'7B7D' WHERE id = 'r1234'"), SQLITE_OK);
    // A row holding another record than its id says is no record of its own.
    ASSERT_EQ(other.exec("UPDATE memes SET json = (SELECT json FROM memes WHERE id = 'r7') WHERE id = 'r8'"), SQLITE_OK);
    QList<Meme> expected = memes;
    expected.removeIf([](const Meme &m) { return m.id == "r1234" || m.id == "r8"; });
    const auto catalogue = index->loadCached();
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->memes(), expected);
    // Looking up a record from the start, the middle and the end checks that positions are still
    // right after two rows have dropped out.
    for (const Meme &m : {memes[0], memes[2500], memes[4999]})
        EXPECT_EQ(catalogue->find(m.id), m);
    EXPECT_FALSE(catalogue->find("r1234"));
    EXPECT_FALSE(catalogue->find("r8"));
}

namespace {

// Holds a rebuild inside its transaction: a trigger on the memes table calls
// test_pause(), which every connection the process opens from now on knows.
class RebuildPause {
public:
    RebuildPause()
    {
        // SQLite's interface takes a function without parameters here but calls it with the
        // connection, hence the cast. The destructor must pass the same function to take it off
        // the list.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RebuildPause::registerOn));
    }
    ~RebuildPause()
    {
        // Lets a rebuild that is still held go on, in case the test ends before it called
        // release() itself.
        release();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&RebuildPause::registerOn));
    }
    bool waitUntilReached()
    {
        std::unique_lock l(m);
        // The limit makes a rebuild that never reaches the trigger a failed assertion instead of
        // an endless wait.
        return cv.wait_for(l, std::chrono::seconds(20), [] { return reached; });
    }
    void release()
    {
        std::lock_guard l(m);
        released = true;
        cv.notify_all();
    }

private:
    static int registerOn(sqlite3 *db, char **, const sqlite3_api_routines *)
    {
        return sqlite3_create_function(db, "test_pause", 0, SQLITE_UTF8, nullptr, &pause, nullptr, nullptr);
    }
    static void pause(sqlite3_context *context, int, sqlite3_value **)
    {
        std::unique_lock l(m);
        reached = true;
        cv.notify_all();
        // Waiting gives up the mutex, so release() can take it from the test's thread. The flag is
        // never set back, so later calls go straight through and the pause works once per process.
        cv.wait(l, [] { return released; });
        sqlite3_result_null(context);
    }
    // Static because SQLite calls plain functions and is given no pointer to an object.
    static inline std::mutex m;
    static inline std::condition_variable cv;
    static inline bool reached = false, released = false;
};

// What the picker and the shell read of the index.
struct Seen {
    QList<QStringList> results;
    qsizetype cached = 0;
    std::optional<QString> signature;
    bool operator==(const Seen &) const = default;
};

// "a\u20DDb" is two words to FTS5's tokenizer and so is answered by SQLite.
const char *const kQueries[] = {"alpha", "fresh", "a", "f", "a\u20DDb"};

// Reads through the index alone, and so may be answered from memory. Compared with statement(), it
// shows whether memory and file agree.
Seen seen(LocalIndex &index)
{
    Seen out;
    for (const char *q : kQueries)
        out.results << index.search(QString::fromUtf8(q), 60);
    out.cached = cached(index).size();
    out.signature = index.signature();
    return out;
}

// Takes the search results from RawSearch, which is given the file's path and not the index, as a
// yardstick for the index's own answers. The record count and signature still come from the index.
Seen statement(const QString &path, LocalIndex &index)
{
    RawSearch raw(path);
    Seen out;
    for (const char *q : kQueries)
        out.results << raw.search(QString::fromUtf8(q), 60);
    out.cached = cached(index).size();
    out.signature = index.signature();
    return out;
}

} // namespace

TEST_F(LocalIndexTest, SearchesDuringARebuildAnswerFromTheCatalogueAsItWas)
{
    // The old records have ids beginning with o and no word fresh; the new ones begin with n and
    // all have it. The record called pause is number 1500 of 3000, so the rebuild is held with
    // half of the rows inserted.
    QList<Meme> oldOnes, newOnes;
    for (int i = 0; i < 300; ++i) {
        Meme m = meme(QString("o%1").arg(i), i % 7);
        m.ocr_text = i % 2 ? "alpha a boat" : "alpha";
        oldOnes << m;
    }
    for (int i = 0; i < 3000; ++i) {
        Meme m = meme(i == 1500 ? QString("pause") : QString("n%1").arg(i), i % 5);
        m.ocr_text = i % 3 ? "fresh alpha" : "fresh a bus";
        newOnes << m;
    }
    // The new catalogue's answers, from a file of its own.
    Seen fresh;
    {
        QTemporaryDir other;
        auto elsewhere = LocalIndex::open(other.filePath("index.sqlite"));
        // The signature is the same as in the rebuild further down, because the comparison at the
        // end covers it too. This file is made before the trigger exists and in another folder, so
        // nothing holds it up.
        ASSERT_TRUE(elsewhere->rebuild(newOnes, "new"));
        fresh = statement(other.filePath("index.sqlite"), *elsewhere);
    }
    ASSERT_TRUE(index->rebuild(oldOnes, "old"));
    const Seen before = statement(path(), *index);
    ASSERT_EQ(before.signature, "old");
    EXPECT_FALSE(before.results[0].isEmpty());
    EXPECT_TRUE(before.results[1].isEmpty()); // nothing fresh yet
    EXPECT_FALSE(before.results[4].isEmpty());
    // Each query must answer differently for the two catalogues, or the loop below could not tell
    // which one an answer came from.
    for (qsizetype q = 0; q < before.results.size(); ++q)
        EXPECT_NE(before.results[q], fresh.results[q]) << kQueries[q];
    {
        Raw other(path());
        // SQLite looks up the function only when the trigger is used, so it can be named here
        // before it is registered.
        ASSERT_EQ(other.exec("CREATE TRIGGER hold AFTER INSERT ON memes WHEN NEW.id = 'pause' "
                             "BEGIN SELECT test_pause(); END"),
                  SQLITE_OK);
    }

    // The function is known to connections opened from here on, so the rebuild has to do its
    // inserts on one of those and not on a connection the index opened earlier.
    RebuildPause pause;
    std::atomic<bool> done = false, rebuilt = false;
    std::thread rebuilder([&] {
        rebuilt = index->rebuild(newOnes, "new");
        done = true;
    });
    ASSERT_TRUE(pause.waitUntilReached());
    // Halfway through the transaction. Read on a thread of its own, so that
    // an index that waits for the rebuild fails here instead of hanging.
    auto during = std::async(std::launch::async, [&] { return seen(*index); });
    const bool answered = during.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Released before the assertion: on a failure the test returns, and the future's destructor
    // would otherwise wait for a search that is itself waiting for the rebuild.
    pause.release();
    ASSERT_TRUE(answered) << "searches waited for the rebuild";
    EXPECT_EQ(during.get(), before);
    EXPECT_FALSE(done);

    // Once released: each answer is one catalogue whole, and once a query
    // has seen the new one it never goes back.
    std::vector<bool> sawNew(std::size(kQueries), false);
    while (!done) {
        for (size_t q = 0; q < std::size(kQueries); ++q) {
            const QStringList ids = index->search(QString::fromUtf8(kQueries[q]), 60);
            // An answer equal to neither catalogue's would be a mixture and fails below, as does
            // an old answer to a query that has already given the new one.
            if (ids == fresh.results[qsizetype(q)])
                sawNew[q] = true;
            else
                EXPECT_TRUE(!sawNew[q] && ids == before.results[qsizetype(q)]) << kQueries[q];
        }
    }
    rebuilder.join();
    ASSERT_TRUE(rebuilt);
    // At the end the file as RawSearch reads it and the index's own answers must both equal the
    // separately built catalogue.
    EXPECT_EQ(statement(path(), *index), fresh);
    EXPECT_EQ(seen(*index), fresh);
    EXPECT_TRUE(index->searchesInMemory());
}
