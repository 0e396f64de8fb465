// The modes that need no server: the real program, its printed lines and
// its exit status.
#include "ModeRun.h"

#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A real photograph-sized JPEG with something drawn on it.
void writeJpeg(const QString &path, QSize size = {800, 600})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    QPainter painter(&image);
    painter.setBrush(QColor(250, 200, 60));
    painter.drawEllipse(image.rect().adjusted(100, 80, -100, -80));
    painter.end();
    ASSERT_TRUE(image.save(path, "JPEG", 90));
}

}

TEST(OfflineModesTest, PrintConfigShowsTheServersAndNeverALoginOrKey)
{
    struct Case
    {
        QList<QPair<QString, QString>> env;
        QStringList expected;
    };
    const QList<Case> cases = {
        {{{"MEME_SERVER", QString()}, {"MEME_API", QString()}},
         {"files: http://127.0.0.1:8787/", "api: http://127.0.0.1:8787/", "cloud api: false"}},
        {{{"MEME_SERVER", "http://files.example:9000/base/"}, {"MEME_API", QString()}},
         {"files: http://files.example:9000/base/", "api: http://files.example:9000/base/", "cloud api: false"}},
        {{{"MEME_SERVER", "https://ann:hunter2@files.example/"}, {"MEME_API", "https://bob:swordfish@api.example/v/"},
          {"MEME_APP_KEY", "app-key-123"}},
         {"files: https://files.example/", "api: https://api.example/v/", "cloud api: true"}},
    };
    for (const Case &c : cases) {
        const ModeRun run = ModeRun::start({"--print-config"}, c.env);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.lines, c.expected);
        for (const char *secret : {"hunter2", "swordfish", "ann", "bob", "app-key-123"})
            EXPECT_FALSE(run.output.contains(secret)) << secret;
    }
}

TEST(OfflineModesTest, AModeRunsWhereThereIsNoDisplay)
{
    const ModeRun run =
        ModeRun::start({"--print-config"}, {{"QT_QPA_PLATFORM", QString()}, {"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines.size(), 3);
}

TEST(OfflineModesTest, GateTestPassesEveryRow)
{
    const ModeRun run = ModeRun::start({"--gate-test"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 9);
    EXPECT_EQ(run.lines[5], "ok   worker=true local=1 query=\"  a \" -> ask cloud: false");
    EXPECT_EQ(run.lines[8], "ok   worker=false local=0 query=\"a\" -> ask cloud: true");
}

TEST(OfflineModesTest, PagingTestPassesAllItsChecks)
{
    QTemporaryDir temp;
    const ModeRun run = ModeRun::start({"--paging-test"}, {{"TMPDIR", temp.path()}});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(run.lines.size(), 16);
    EXPECT_EQ(run.lines.value(0), "ok    first page: 60 results");
    EXPECT_EQ(run.lines.value(15), "ALL PASS");
    // Its index lived in a private folder that is gone.
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST(OfflineModesTest, PlanTestListsEachCollectionWithItsFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Summer trip");
    QDir().mkpath(folder);
    writeJpeg(folder + "/b.jpg");
    writeJpeg(folder + "/a.jpg");
    writeAll(folder + "/notes.txt", "not an image");

    const ModeRun none = ModeRun::start({"--plan-test"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.lines, QStringList{"plans: 0"});

    const ModeRun one = ModeRun::start({"--plan-test", folder});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.lines, (QStringList{"plans: 1", "  Summer trip: a.jpg,b.jpg"}));
}

TEST(OfflineModesTest, UsageTestRecordsPicksClearsHistoryAndSaves)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("userdata.json");
    const ModeRun fresh = ModeRun::start({"--usage-test", file});
    EXPECT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.lines,
              (QStringList{"loaded: recents 0, most used (>=2): []",
                           "after 6 picks: recents [\"m_00003\", \"m_00002\", \"m_00001\"], most used [\"m_00001\", "
                           "\"m_00002\"], count>=1 3",
                           "after clear: recents 0, most used 0, favorites kept 0"}));

    // A file with history and a favorite: the history goes, the favorite stays,
    // and the cleared record reached the file before the exit.
    writeAll(file, R"({"favorites":["m_00009"],"recents":["m_00004","m_00005"],)"
                   R"("picks":{"x":{"m_00004":2,"m_00005":2}},"uses":{"m_00004":2,"m_00005":2}})");
    const ModeRun kept = ModeRun::start({"--usage-test", file});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.lines.value(0), "loaded: recents 2, most used (>=2): [\"m_00004\", \"m_00005\"]");
    EXPECT_EQ(kept.lines.value(2), "after clear: recents 0, most used 0, favorites kept 1");
    const QJsonObject saved = QJsonDocument::fromJson(readAll(file)).object();
    EXPECT_EQ(saved["favorites"].toArray().size(), 1);
    EXPECT_TRUE(saved["recents"].toArray().isEmpty());
}

TEST(OfflineModesTest, SearchCollectionsFindsCollectionsAndStickersOrSaysWhatIsWrong)
{
    QTemporaryDir dir;
    const ModeRun missing = ModeRun::start({"--search-collections", dir.path(), "cat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.lines, QStringList{"no data"});

    writeAll(dir.filePath("collections.json"), "[{\"id\": 1}]");
    writeAll(dir.filePath("stickers.json"), "[]");
    const ModeRun bad = ModeRun::start({"--search-collections", dir.path(), "cat"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.lines, QStringList{"decode failed"});

    const auto collection = [](const char *id, const char *name, const char *en, const char *keyword) {
        return QString(R"({"id":"%1","name":"%2","name_en":"%3","keywords":["%4"],"cover":"%1_1","count":2,)"
                       R"("owner":"admin","source":"server"})")
            .arg(id, name, en, keyword);
    };
    const auto sticker = [](const char *id, const char *collection, const char *keyword) {
        return QString(R"({"id":"%1","template":"","ocr_text":"","description":"","emotions":[],"use_cases":[],)"
                       R"("keywords":["%3"],"thumb":"/t/%1.png","full":"/f/%1.png","width":10,"height":10,)"
                       R"("bytes":1,"collection_id":"%2"})")
            .arg(id, collection, keyword);
    };
    writeAll(dir.filePath("collections.json"),
             ("[" + collection("c1", "Chats", "Cats", "cat") + "," + collection("c2", "Chiens", "Dogs", "dog") + "]")
                 .toUtf8());
    writeAll(dir.filePath("stickers.json"), ("[" + sticker("c1_1", "c1", "cat") + "," + sticker("c1_2", "c1", "sleep")
                                             + "," + sticker("c2_1", "c2", "cat") + "]")
                                                .toUtf8());
    const ModeRun run = ModeRun::start({"--search-collections", dir.path(), "cat", "Chiens"});
    EXPECT_EQ(run.status, 0) << run.output.toStdString();
    ASSERT_GE(run.lines.size(), 3);
    EXPECT_TRUE(run.lines[0].startsWith("loaded 2 collections in ")) << run.lines[0].toStdString();
    EXPECT_TRUE(run.lines[1].startsWith("\"cat\": ")) << run.lines[1].toStdString();
    EXPECT_TRUE(run.lines.contains("  Chats [Cats] 2"));
    // Not among the found collections: taken from all of them.
    EXPECT_EQ(run.lines.last(), "in Chiens: 1 of 2 stickers match");
}

TEST(OfflineModesTest, MineTestPassesEveryCheckAndStartsAfreshEachRun)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("cat.jpg");
    writeJpeg(image);
    const QString work = dir.filePath("work");
    for (int i = 0; i < 2; ++i) {
        const ModeRun run = ModeRun::start({"--mine-test", image, work});
        EXPECT_EQ(run.status, 0) << run.output.toStdString();
        EXPECT_EQ(run.lines.value(run.lines.size() - 1), "ALL PASS");
        EXPECT_TRUE(run.has("PASS emoji in mixed text: 3 unique emoji, letters and digits ignored (3)"));
        EXPECT_FALSE(run.output.contains("FAIL"));
    }
    // Left in place: the copied image and an empty library.
    EXPECT_TRUE(QFile::exists(work + "/party-cat.jpg"));
    EXPECT_TRUE(QDir(work + "/Mine").isEmpty());
}

TEST(OfflineModesTest, MineTestRefusesToEmptyAFolderItDidNotMake)
{
    QTemporaryDir dir;
    const QString image = dir.filePath("cat.jpg");
    writeJpeg(image);
    const QString theirs = dir.filePath("theirs");
    QDir().mkpath(theirs);
    writeAll(theirs + "/thesis.txt", "years of work");

    struct Case
    {
        QString work;
        QString cwd;
    };
    for (const Case &c : {Case{theirs, {}}, Case{".", theirs}, Case{QDir::homePath(), {}}}) {
        const ModeRun run = ModeRun::start({"--mine-test", image, c.work}, {}, c.cwd);
        EXPECT_EQ(run.status, 1) << c.work.toStdString();
        ASSERT_EQ(run.lines.size(), 1);
        EXPECT_TRUE(run.lines[0].startsWith("mine-test: will not empty ")) << run.lines[0].toStdString();
    }
    EXPECT_EQ(readAll(theirs + "/thesis.txt"), "years of work");
}

TEST(OfflineModesTest, MineTestWithoutAnImageStopsAtOnce)
{
    QTemporaryDir dir;
    writeAll(dir.filePath("notes.jpg"), "not a picture");
    const ModeRun run = ModeRun::start({"--mine-test", dir.filePath("notes.jpg"), dir.filePath("work")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines.value(run.lines.size() - 1), "FAIL no image") << run.output.toStdString();
}

TEST(OfflineModesTest, RemoteTestWithoutACloudSaysSo)
{
    const ModeRun run = ModeRun::start({"--remote-test", "cat"}, {{"MEME_API", QString()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.lines, QStringList{"no remote search configured"});
}
