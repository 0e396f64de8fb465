#include "App/AppDelegate.h"

#include "Data/LibraryFixtures.h"
#include "Panel/PanelController.h"
#include "Platform/Environment.h"
#include "UI/Mine/MineImportModel.h"
#include "UI/Mine/MineImportView.h"
#include "support/ClosedPort.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace {

class MineWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        returningStart();
        Environment::setForTesting(QHash<QString, QString>{{"MEME_SERVER", closedPortUrl()}});
        delegate = std::make_unique<AppDelegate>(QStringList{"quodlin"});
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        delegate.reset();
        Environment::setForTesting(std::nullopt);
    }

    QStringList mineIDs()
    {
        PickerModel &picker = delegate->controller()->model();
        picker.switchTab(PickerModel::Tab::mine);
        picker.runSearch(QString());
        QStringList ids;
        for (const Meme &m : picker.results())
            if (m.collection_id == std::optional<QString>("mine"))
                ids.append(m.id);
        return ids;
    }

    std::unique_ptr<AppDelegate> delegate;
};

}

TEST_F(MineWindowTest, ThePickerAndTheMenuOpenTheWindowAndItsSavesReachThePicker)
{
    delegate->controller()->model().onImportMine();
    MineImportWindow &holder = delegate->mineWindow();
    ASSERT_TRUE(holder.window());
    EXPECT_TRUE(holder.window()->isVisible());
    EXPECT_FALSE(delegate->controller()->isVisible());

    holder.model()->receive({ImportedItem::image(pngOf(40, 40), QStringLiteral("my_own"))});
    holder.model()->saveAll();
    ASSERT_TRUE(spinUntil([&] { return !holder.model()->busy(); }));
    const QStringList ids = mineIDs();
    ASSERT_EQ(ids.size(), 1);
    EXPECT_TRUE(MineLibrary::isItemID(ids.first()));

    // Closed, then opened again from the tray menu's item.
    holder.window()->close();
    ASSERT_FALSE(holder.window());
    QMenu *menu = delegate->statusItem()->contextMenu();
    ASSERT_TRUE(menu);
    emit menu->aboutToShow();
    QAction *item = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("My Genmoji…"))
            item = a;
    ASSERT_TRUE(item);
    item->trigger();
    ASSERT_TRUE(holder.window());
    EXPECT_EQ(holder.model()->saved().size(), 1);
}
