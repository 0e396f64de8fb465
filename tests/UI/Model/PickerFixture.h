/*
 * Builds predictable memes and a gtest fixture that runs a PickerModel on in-memory doubles. SetUp
 * makes fresh user data and a model whose timer, day and remote hooks read fixture members, so a
 * test moves time by changing them. A test then calls install, which gives the model an index
 * reading the hits table, and search, and checks the model or what the store recorded. The store,
 * hits, timers and counters outlive a rebuilt model; a rebuilt model has no index until install
 * runs again.
 */
#pragma once
#include "Data/UserData.h"
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Platform/SerialQueue.h"
#include "Search/CollectionIndex.h"
#include "UI/Model/PickerModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>

inline Meme meme(const QString &id, const QString &ocr = {})
{
    Meme m;
    m.id = id;
    m.ocr_text = ocr;
    m.thumb = "thumbs/" + id + ".jpg";
    m.full = "full/" + id + ".png";
    m.width = 100;
    m.height = 100;
    m.bytes = 1000;
    return m;
}

// Padding to four digits makes id order equal numeric order up to 10,000 records, which tests that
// sort by id rely on. catalogue(3) gives m0000, m0001, m0002; another prefix gives ids that do not
// overlap.
inline QList<Meme> catalogue(int count, const QString &prefix = "m")
{
    QList<Meme> out;
    for (int i = 0; i < count; ++i)
        out.append(meme(prefix + QString::number(i).rightJustified(4, '0')));
    return out;
}

inline QStringList idsOf(const QList<Meme> &memes)
{
    QStringList ids;
    for (const Meme &m : memes)
        ids.append(m.id);
    return ids;
}

// Records what the model asks for and either answers inside the call or keeps the completion until
// the test answers it.
class FakeStore : public PickerStore
{
public:
    void prefetch(const QList<Meme> &wanted) override { wishes.append(wanted); }
    void thumbnail(const Meme &meme, std::function<void(std::optional<QImage>)> done) override
    {
        thumbnailAsks.append(meme.id);
        // Holding is checked first, so while it is on the image table is ignored.
        if (holdThumbnails)
            heldThumbnails.append({meme.id, std::move(done)});
        else if (const auto it = thumbnailImages.find(meme.id); it != thumbnailImages.end())
            done(it->second);
        else
            done(std::nullopt);
    }
    void preloadThumbnails(const QList<Meme> &memes) override { thumbnails.append(memes); }
    void ensureFull(const Meme &meme, std::function<void(std::optional<QUrl>)> done) override
    {
        // A cached path is answered before ensureFull returns, and nobody checks that the file
        // exists, so a test can hand over a path that cannot be decoded.
        if (const auto it = cached.find(meme.id); it != cached.end())
            done(QUrl::fromLocalFile(it->second));
        else
            pending.append({meme.id, std::move(done)});
    }

    // Answers the oldest waiting request.
    void answer(std::optional<QString> path)
    {
        // Needs a waiting request, since takeFirst requires a non-empty list. The request leaves
        // the list before its callback runs, so a callback that asks again appends to a settled
        // list.
        auto request = pending.takeFirst();
        request.second(path ? std::optional(QUrl::fromLocalFile(*path)) : std::nullopt);
    }

    // Answers the oldest held thumbnail ask for that id.
    void answerThumbnail(const QString &id, std::optional<QImage> image)
    {
        for (qsizetype i = 0; i < heldThumbnails.size(); ++i)
            if (heldThumbnails[i].first == id) {
                auto request = heldThumbnails.takeAt(i);
                request.second(image);
                return;
            }
        ADD_FAILURE() << "no thumbnail asked for " << id.toStdString();
    }

    QList<QList<Meme>> wishes, thumbnails;
    // Thumbnails: answered at once from the table (nothing when absent), or
    // held until the test answers them.
    std::map<QString, QImage> thumbnailImages;
    bool holdThumbnails = false;
    QList<std::pair<QString, std::function<void(std::optional<QImage>)>>> heldThumbnails;
    QStringList thumbnailAsks;
    std::map<QString, QString> cached; // id -> local file
    QList<std::pair<QString, std::function<void(std::optional<QUrl>)>>> pending;
};

// Parks searches for the test to answer through done. cancel just counts and leaves the requests
// in place, so a test can still deliver an answer after a cancel.
class FakeRemote : public PickerRemote
{
public:
    struct Request
    {
        QString text;
        bool hybrid;
        std::function<void(std::optional<QList<Meme>>, double)> done;
    };

    FakeRemote(QString id, bool worker) : id(std::move(id)), worker(worker) {}
    QString identity() const override { return id; }
    bool viaWorker() const override { return worker; }
    void search(const QString &text, bool hybrid, std::function<void(std::optional<QList<Meme>>, double)> done) override
    {
        requests.append({text, hybrid, std::move(done)});
    }
    void cancel() override { ++cancels; }

    QString id;
    bool worker;
    QList<Request> requests;
    int cancels = 0;
};

// A model on fakes: an index answering from a table, timers the test runs,
// a day the test sets, user data in a private file.
class PickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DebugFlags::setTourSeen(false);
        DebugFlags::setSemanticSearch(false);
        // The model goes before the user data it was built on is replaced, so it does not outlive
        // it. The generation number gives each SetUp its own file, which keeps picks and favorites
        // apart even when one test calls SetUp repeatedly.
        model.reset();
        userData = std::make_unique<UserData>(dir.filePath(QString("userdata-%1.json").arg(++generation)));
        rebuildModel();
    }

    // A new model on the same user data: it reads the favorites at construction.
    void rebuildModel()
    {
        model = std::make_unique<PickerModel>(store, *userData);
        model->after = [this](int ms, std::function<void()> fn) { timers.append({ms, std::move(fn)}); };
        model->today = [this] { return day; };
        model->currentRemote = [this] { return remote; };
    }

    // Installs the catalogue with an index that gives hits[text], cut to the limit.
    void install(const QList<Meme> &memes)
    {
        // The closure reads hits at each call, so editing the table after install affects the next
        // search. An unknown text gives an empty list.
        model->setIndex(
            [this](const SearchText &query, int limit) {
                ++indexCalls;
                limits.append(limit);
                return hits.value(query.text()).mid(0, limit);
            },
            MemeCatalogue::of(memes));
    }

    void search(const QString &text, bool keystroke = false)
    {
        // Paging may have left a larger window; resetting it makes each search here start from the
        // first page.
        model->setWindow(PickerModel::pageWindow);
        model->runSearch(text, keystroke ? std::optional(std::chrono::steady_clock::now()) : std::nullopt);
    }

    // Runs the due timers, as the event loop would.
    void runTimers()
    {
        // The list is emptied before anything runs, so a timer armed by a callback waits for the
        // next runTimers. Delays are ignored: timers run in the order they were armed.
        auto due = std::move(timers);
        timers.clear();
        for (auto &t : due)
            t.second();
    }

    // The event log's lines of one event, after everything queued has run.
    QList<QJsonObject> events(const QString &name)
    {
        QCoreApplication::processEvents();
        // The empty block returns once the work queued before it is done, so the file holds those
        // lines before it is read.
        Metrics::queue().sync([] {});
        QList<QJsonObject> out;
        QFile file(Metrics::url());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("event").toString() == name)
                out.append(o);
        }
        return out;
    }

    void forgetEvents()
    {
        QCoreApplication::processEvents();
        // Waiting comes before removal; a line still queued would otherwise land in the log after
        // it was cleared.
        Metrics::queue().sync([] {});
        QFile::remove(Metrics::url());
    }

    QTemporaryDir dir;
    int generation = 0;
    FakeStore store;
    std::unique_ptr<UserData> userData;
    // Declared after store and userData, so it is destroyed before both.
    std::unique_ptr<PickerModel> model;
    QHash<QString, QStringList> hits;
    int indexCalls = 0;
    QList<int> limits;
    QList<std::pair<int, std::function<void()>>> timers;
    qint64 day = 740000;
    std::shared_ptr<FakeRemote> remote;
};
