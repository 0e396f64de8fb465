/*
 * Runs a PanelController over a temporary store, user data and learning log, with a fake server
 * for its downloads, and checks what it shows, saves and records. The tests drive it through the
 * model's onInsert, the drag source's onSessionEnded and the settings, then read back the panel's
 * state, the recents and two files of JSON lines: learning's pending events and the metrics log.
 * Those files are filled in the background, so a test drains or syncs the writer before it reads
 * them. Settings live in the shared Defaults file, which the fixture removes before and after each
 * test.
 */
#include "Panel/PanelController.h"

#include "Data/Learning.h"
#include "Data/UserData.h"
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PickerPanel.h"
#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Platform/SerialQueue.h"
#include "Store/MemeStore.h"
#include "UI/Model/PickerFixture.h"
#include "support/FakeServer.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Splitting at newlines leaves an empty last piece after the final newline, which is skipped, so
// two logged lines give two objects. A line that is no JSON object still counts, as an empty
// object.
QList<QJsonObject> lines(const QString &path)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : readAll(path).split('\n'))
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    return out;
}

class PanelControllerTest : public ::testing::Test
{
protected:
    PanelControllerTest()
    {
        // Must come before the controller is built, because a new controller takes its panel size
        // from the saved values.
        QFile::remove(Defaults::standard().filePath());
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", server.url().toString()}});
        store = std::make_unique<MemeStore>(dir.filePath("full"));
        userData = std::make_unique<UserData>(dir.filePath("userdata.json"));
        learning = std::make_unique<Learning>(dir.path());
        controller = std::make_unique<PanelController>(*store, *userData, *learning);
    }
    ~PanelControllerTest() override
    {
        // The controller goes first, while the objects it was built on and the fake server's
        // address are still in place. Settings written up to then vanish with the file below, so
        // the next test starts from the built-in ones.
        controller.reset();
        Environment::setForTesting(std::nullopt);
        QFile::remove(Defaults::standard().filePath());
    }

    QTemporaryDir dir;
    FakeServer server;
    std::unique_ptr<MemeStore> store;
    std::unique_ptr<UserData> userData;
    std::unique_ptr<Learning> learning;
    std::unique_ptr<PanelController> controller;
};

}

// The panel's centre, not its top, sits at 42 % of the height. In the first case 875 * 0.42 =
// 367.5, less half of 460, gives 137.5, rounded to 138.
TEST(PanelPlacementTest, CentredAcrossAt42PercentDownShrunkAndKeptInside)
{
    struct Case
    {
        QRect available;
        QSize size;
        QRect expected;
    };
    // Results are in screen coordinates, so the area's own origin counts: on the second screen x
    // is 1280 + (1920 - 680) / 2 = 1900. In the last case the width 1200 is under the limit of
    // 1216 and stays, while the height is cut to 731 and the top is held at 30.
    const Case cases[] = {
        {{0, 0, 1440, 875}, {680, 460}, {380, 138, 680, 460}},
        {{1280, 0, 1920, 1080}, {680, 460}, {1900, 224, 680, 460}},
        // Larger than 95 % of the area: shrunk to it, and kept below the top.
        {{0, 0, 800, 600}, {1000, 700}, {20, 0, 760, 570}},
        {{0, 30, 1280, 770}, {1200, 760}, {40, 30, 1200, 731}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PanelController::placement(c.available, c.size), c.expected) << c.available.width();
}

TEST_F(PanelControllerTest, ASavedSizeIsUsedOnlyWhenItIsLargeEnough)
{
    // Width 499 is one short of the minimum, so the whole saved size is dropped, its ample height
    // included; 500 by 340 is just enough.
    const std::pair<QSize, QSize> cases[] = {
        {{499, 800}, {680, 460}},
        {{500, 340}, {500, 340}},
        {{900, 600}, {900, 600}},
    };
    for (const auto &[saved, expected] : cases) {
        Defaults::standard().setValues({{"panelWidth", saved.width()}, {"panelHeight", saved.height()}});
        PanelController fresh(*store, *userData, *learning);
        EXPECT_EQ(fresh.panel().size(), expected) << saved.width();
    }
    // The last case left 900 by 600 saved, so this panel opens at that size and resetSize has
    // something to undo, on screen and in the settings.
    PanelController fresh(*store, *userData, *learning);
    fresh.resetSize();
    EXPECT_EQ(fresh.panel().size(), PickerPanel::defaultSize);
    EXPECT_TRUE(Defaults::standard().value("panelWidth").isUndefined());
}

TEST_F(PanelControllerTest, APickCountsItsPositionOverTheWholeGridButReportsOnlyCatalogueIDs)
{
    DebugFlags::setShareUsage(true);
    PickerModel &model = controller->model();
    model.setResults({meme("g_000000000001"), meme("g_000000000002"), meme("m3"), meme("m4")});
    model.onInsert(meme("m3"));
    model.onInsert(meme("m4")); // ignored: the first insert is still under way
    learning->drainForTesting();
    auto events = lines(learning->pendingPath());
    ASSERT_EQ(events.size(), 1);
    // Zero-based, with the user's own two items counted: m3 is third in the grid, hence 2,
    // although it comes first in results_shown.
    EXPECT_EQ(events[0]["position"], 2);
    EXPECT_EQ(events[0]["results_shown"].toArray(), QJsonArray({"m3", "m4"}));
    EXPECT_EQ(events[0]["method"], "paste");
    EXPECT_EQ(userData->recents().value(0), "m3");

    // The image could not be had: the pick stays recorded and the user is told.
    EXPECT_TRUE(spinUntil([] { return Toast::currentText() == "Download failed"; }));
    DebugFlags::setShareUsage(false);
}

TEST_F(PanelControllerTest, TheUsersOwnItemsNeverMakeAUsageEvent)
{
    // Sharing is on, so an empty pending file shows that the item's id kept the event out and not
    // the setting.
    DebugFlags::setShareUsage(true);
    QFile::remove(Metrics::url());
    controller->model().onInsert(meme("g_000000000001"));
    learning->drainForTesting();
    EXPECT_TRUE(lines(learning->pendingPath()).isEmpty());
    // An empty job run with sync returns only after the log lines queued before it are written.
    Metrics::queue().sync([] {});
    const auto logged = lines(Metrics::url());
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_EQ(logged[0]["event"], "insert_mine");
    EXPECT_EQ(logged[0]["method"], "paste");
    DebugFlags::setShareUsage(false);
}

TEST_F(PanelControllerTest, ADropHidesThePanelAndRecordsOnlyAGivenMeme)
{
    controller->show(std::chrono::steady_clock::now());
    ASSERT_TRUE(controller->isVisible());
    // The first argument tells whether the drop was taken, the second which meme was given.
    // Without a meme the panel still hides, but nothing enters the recents.
    controller->dragSource().onSessionEnded(true, std::nullopt);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(userData->recents().isEmpty());

    controller->show(std::chrono::steady_clock::now());
    controller->dragSource().onSessionEnded(false, meme("m1"));
    EXPECT_TRUE(controller->isVisible());
    controller->dragSource().onSessionEnded(true, meme("m1"));
    EXPECT_FALSE(controller->isVisible());
    EXPECT_EQ(userData->recents(), QStringList{"m1"});
}

TEST_F(PanelControllerTest, TheActivatingSettingRebuildsAHiddenPanelOfTheSavedSize)
{
    Defaults::standard().setValues({{"panelWidth", 700}, {"panelHeight", 500}});
    PanelController sized(*store, *userData, *learning);
    sized.show(std::chrono::steady_clock::now());
    ASSERT_FALSE(sized.panel().activating());
    // The change takes effect within this call, so the checks need no waiting. The new panel
    // starts hidden although the old one was on screen, and it keeps the saved size.
    DebugFlags::setActivatingMode(true);
    EXPECT_TRUE(sized.panel().activating());
    EXPECT_FALSE(sized.isVisible());
    EXPECT_EQ(sized.panel().size(), QSize(700, 500));
    DebugFlags::setActivatingMode(false);
    EXPECT_FALSE(sized.panel().activating());
}

TEST_F(PanelControllerTest, ShowingRerunsTheQueryAndLogsTheLatency)
{
    // Drops events of earlier tests, so that the first line read below belongs to this show.
    QFile::remove(Metrics::url());
    PickerModel &model = controller->model();
    const qint64 token = model.focusToken();
    controller->show(std::chrono::steady_clock::now());
    EXPECT_EQ(model.focusToken(), token + 1);
    EXPECT_EQ(model.window(), PickerModel::pageWindow);
    // The event may be queued some time after show returns, so each pass syncs the queue and reads
    // the log again.
    ASSERT_TRUE(spinUntil([] {
        Metrics::queue().sync([] {});
        return !lines(Metrics::url()).isEmpty();
    }));
    const QJsonObject shown = lines(Metrics::url())[0];
    EXPECT_EQ(shown["event"], "panel_shown");
    EXPECT_EQ(shown["target"], "?");
    EXPECT_EQ(shown["activating"], false);
    EXPECT_GE(shown["ms"].toDouble(), 0);
    const QDateTime before = controller->lastHidden();
    controller->hide();
    EXPECT_FALSE(controller->isVisible());
    EXPECT_GE(controller->lastHidden(), before);
}
