#include "App/StatusMenu.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

// Failures show texts, not bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The menu as lines: two spaces per level, "[x]"/"[ ]" for items that can
// carry a checkmark, "=value" for a represented object, ">" for a submenu,
// "(off)" for a disabled item, "-" for a separator. Titles as set: "&&" is
// what shows as "&".
void describe(const QMenu &menu, QStringList &lines, int depth = 0)
{
    const QString indent(depth * 2, ' ');
    for (const QAction *a : menu.actions()) {
        if (a->isSeparator()) {
            lines << indent + "-";
            continue;
        }
        QString line = indent;
        if (a->isCheckable())
            line += a->isChecked() ? "[x] " : "[ ] ";
        line += a->text();
        if (a->data().isValid())
            line += " =" + a->data().toString();
        if (!a->isEnabled())
            line += " (off)";
        if (a->menu())
            line += " >";
        if (a->menu() && !a->icon().isNull())
            line += " (icon)";
        lines << line;
        if (a->menu())
            describe(*a->menu(), lines, depth + 1);
    }
}

QStringList describe(const QMenu &menu)
{
    QStringList lines;
    describe(menu, lines);
    return lines;
}

// Every action answered, each noting its name and value when chosen.
StatusMenu::Actions recording(QStringList &calls)
{
    StatusMenu::Actions a;
    auto plain = [&calls](const char *name) { return [&calls, name] { calls << name; }; };
    a.showPicker = plain("showPicker");
    a.importCollection = plain("importCollection");
    a.openMine = plain("openMine");
    a.retryTagging = plain("retryTagging");
    a.recordHotKey = plain("recordHotKey");
    a.toggleLogin = plain("toggleLogin");
    a.toggleShare = plain("toggleShare");
    a.deleteMyData = plain("deleteMyData");
    a.toggleStress = plain("toggleStress");
    a.toggleActivating = plain("toggleActivating");
    a.toggleSemantic = plain("toggleSemantic");
    a.openLog = plain("openLog");
    a.clearCache = plain("clearCache");
    a.requestAX = plain("requestAX");
    a.resetPickerSize = plain("resetPickerSize");
    a.clearUsageHistory = plain("clearUsageHistory");
    a.takeTour = plain("takeTour");
    a.openWelcome = plain("openWelcome");
    a.checkForUpdates = plain("checkForUpdates");
    a.toggleAutoUpdate = plain("toggleAutoUpdate");
    a.quit = plain("quit");
    a.setHotKey = [&calls](int i) { calls << "setHotKey " + QString::number(i); };
    a.setCache = [&calls](int mb) { calls << "setCache " + QString::number(mb); };
    a.setDelay = [&calls](int ms) { calls << "setDelay " + QString::number(ms); };
    a.setDrag = [&calls](const QString &v) { calls << "setDrag " + v; };
    a.setPaste = [&calls](const QString &v) { calls << "setPaste " + v; };
    a.renameImported = [&calls](const QString &id) { calls << "renameImported " + id; };
    a.deleteImported = [&calls](const QString &id) { calls << "deleteImported " + id; };
    return a;
}

QImage icon()
{
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

const QStringList kHotKeys = {
    "Hotkey >",
    "  [x] Ctrl+M =0",
    "  [ ] Ctrl+Alt+M =1",
    "  [ ] Ctrl+Alt+Space =2",
    "  [ ] Alt+Space =3",
    "  [ ] Super+Shift+M =4",
    "  -",
    "  Record custom shortcut…",
};

const QStringList kTail = {
    "-",
    "Grant Accessibility (needed for paste)…",
    "Reset picker size",
    "Clear recent and most used…",
    "Take the tour…",
    "Welcome / setup…",
};

class StatusMenuTest : public ::testing::Test
{
protected:
    QStringList built(const StatusMenu::State &state)
    {
        StatusMenu::build(menu, state, recording(calls));
        return describe(menu);
    }

    QMenu menu;
    QStringList calls;
};

}

TEST_F(StatusMenuTest, TheDefaultStateShowsEveryItemInOrder)
{
    const QStringList expected = QStringList{
        "Show Picker (Ctrl+M)",
        "Import collection…",
        "My Genmoji…",
        "-",
    } + kHotKeys + QStringList{
        "[ ] Launch at login",
        "[ ] Share anonymous usage (query → pick)",
        "Delete my data on our server…",
        "Image cache limit >",
        "  [ ] 100 MB =100",
        "  [x] 500 MB =500",
        "  [ ] 2000 MB =2000",
    } + kTail + QStringList{"Quit"};
    EXPECT_EQ(built({}), expected);
    // Built again from scratch, not appended to, the old submenus gone.
    EXPECT_EQ(built({}), expected);
    EXPECT_EQ(menu.findChildren<QMenu *>().size(), 2);
}

TEST_F(StatusMenuTest, TheDebugSwitchAddsTheCloudLineAndTheExperimentsWithTheirMarks)
{
    StatusMenu::State state;
    state.showDebug = true;
    QStringList lines = built(state);
    const qsizetype cloud = lines.indexOf("Cloud search: not configured (off)");
    ASSERT_GE(cloud, 0);
    EXPECT_EQ(lines[cloud - 1], "Delete my data on our server…");
    EXPECT_EQ(lines.mid(cloud + 5, 22), (QStringList{
                                            "-",
                                            "Debug / A-B tests >",
                                            "  [ ] 10,000-item stress index",
                                            "  [ ] Activating panel (A/B)",
                                            "  Drag payload >",
                                            "    [ ] A: file URL only =a",
                                            "    [x] B: file URL + PNG =b",
                                            "    [ ] C: file promise =c",
                                            "  Paste payload >",
                                            "    [x] PNG only =pngOnly",
                                            "    [ ] PNG + TIFF =pngTiff",
                                            "    [ ] File URL + PNG =fileURLPng",
                                            "    [ ] JPEG only (smallest, fastest) =jpegOnly",
                                            "  Clipboard restore delay >",
                                            "    [ ] 300 ms =300",
                                            "    [x] 600 ms =600",
                                            "    [ ] 1000 ms =1000",
                                            "  [ ] Semantic (hybrid) cloud search",
                                            "  Open metrics log",
                                            "  Clear image cache",
                                            "-",
                                            "Grant Accessibility (needed for paste)…",
                                        }));

    // Every other value marks its own item; one of none of them marks nothing.
    state.stressIndex = state.activatingMode = state.semanticSearch = true;
    state.dragPayload = DragPayload::c;
    state.pastePayload = PastePayload::jpegOnly;
    state.restoreDelayMs = 450;
    state.cacheMB = 750;
    state.searchURL = "https://user:secret@search.example/x?y=1";
    lines = built(state);
    for (const char *on : {"  [x] 10,000-item stress index", "  [x] Activating panel (A/B)", "    [x] C: file promise =c",
                           "    [x] JPEG only (smallest, fastest) =jpegOnly", "  [x] Semantic (hybrid) cloud search",
                           "Cloud search: https://search.example/x?y=1 (off)"})
        EXPECT_TRUE(lines.contains(on)) << on;
    EXPECT_EQ(lines.filter("[x]").size(), 6) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("secret"));
}

TEST_F(StatusMenuTest, CollectionsAreListedWithTheirCountsAndTheRetryOnlyWhenSomeAreUntagged)
{
    StatusMenu::State state;
    // A name from data is never a mnemonic.
    state.collections = {{"c1", "Cats", 12, 0, icon()}, {"c2", "Tom & Jerry", 3, 0, QImage()}};
    QStringList lines = built(state);
    EXPECT_EQ(lines.mid(3, 8), (QStringList{
                                   "My collections >",
                                   "  Cats (12) > (icon)",
                                   "    Rename… =c1",
                                   "    Delete… =c1",
                                   "  Tom && Jerry (3) >",
                                   "    Rename… =c2",
                                   "    Delete… =c2",
                                   "-",
                               }));

    state.collections[0].untagged = 3;
    lines = built(state);
    EXPECT_EQ(lines.mid(3, 10), (QStringList{
                                    "My collections >",
                                    "  Cats (12) · 3 not tagged > (icon)",
                                    "    Rename… =c1",
                                    "    Delete… =c1",
                                    "  Tom && Jerry (3) >",
                                    "    Rename… =c2",
                                    "    Delete… =c2",
                                    "  -",
                                    "  Retry tagging",
                                    "-",
                                }));
}

TEST_F(StatusMenuTest, ACustomHotKeyIsMarkedAfterThePresetsAndOpensThePicker)
{
    StatusMenu::State state;
    state.hotKey = {38, 0x1000, "Ctrl+&J"};
    QStringList lines = built(state);
    EXPECT_EQ(lines.first(), "Show Picker (Ctrl+&&J)");
    const qsizetype custom = lines.indexOf("  [x] Ctrl+&&J  (custom)");
    ASSERT_GE(custom, 0);
    EXPECT_EQ(lines[custom - 1], "  [ ] Super+Shift+M =4");
    EXPECT_EQ(lines.mid(lines.indexOf("Hotkey >"), 10).filter("[x]"), QStringList{"  [x] Ctrl+&&J  (custom)"});

    // A preset's keys under another label are not that preset.
    state.hotKey = {46, 0x1000, "Control-M"};
    lines = built(state);
    EXPECT_TRUE(lines.contains("  [x] Control-M  (custom)"));
    EXPECT_TRUE(lines.contains("  [ ] Ctrl+M =0"));

    state.hotKey = DebugFlags::HotKeyCombo::presets()[4];
    lines = built(state);
    EXPECT_EQ(lines.first(), "Show Picker (Super+Shift+M)");
    EXPECT_TRUE(lines.contains("  [x] Super+Shift+M =4"));
    EXPECT_TRUE(lines.filter("(custom)").isEmpty());
}

TEST_F(StatusMenuTest, StatesOfLoginSharingAccessibilityAndUpdatesShowInTheirItems)
{
    StatusMenu::State state;
    state.launchAtLogin = state.shareUsage = state.trusted = true;
    QStringList lines = built(state);
    EXPECT_TRUE(lines.contains("[x] Launch at login"));
    EXPECT_TRUE(lines.contains("[x] Share anonymous usage (query → pick)"));
    EXPECT_TRUE(lines.contains("Accessibility: granted ✓"));
    EXPECT_TRUE(lines.filter("pdate").isEmpty()); // no controller, no update items

    const auto ending = [this](const StatusMenu::State &s) { return built(s).sliced(built(s).size() - 3); };
    state.updates = true;
    EXPECT_EQ(ending(state), (QStringList{"Check for Updates…", "[ ] Install updates automatically", "Quit"}));
    state.pendingVersion = "2.1";
    state.autoUpdate = true;
    EXPECT_EQ(ending(state), (QStringList{"Install update 2.1…", "[x] Install updates automatically", "Quit"}));
}

TEST_F(StatusMenuTest, EachItemCallsItsActionWithTheValueItCarries)
{
    StatusMenu::State state;
    state.showDebug = state.updates = true;
    state.hotKey = {38, 0x1000, "Ctrl+J"};
    state.collections = {{"c1", "Cats", 12, 3, QImage()}};
    StatusMenu::build(menu, state, recording(calls));

    std::function<void(QMenu &)> triggerAll = [&](QMenu &m) {
        for (QAction *a : m.actions()) {
            if (a->menu())
                triggerAll(*a->menu());
            else if (!a->isSeparator() && a->isEnabled())
                a->trigger();
        }
    };
    triggerAll(menu);
    EXPECT_EQ(calls, (QStringList{
                         "showPicker", "importCollection", "openMine", "renameImported c1", "deleteImported c1",
                         "retryTagging", "setHotKey 0", "setHotKey 1", "setHotKey 2", "setHotKey 3", "setHotKey 4",
                         "showPicker", "recordHotKey", "toggleLogin", "toggleShare", "deleteMyData", "setCache 100",
                         "setCache 500", "setCache 2000", "toggleStress", "toggleActivating", "setDrag a", "setDrag b",
                         "setDrag c", "setPaste pngOnly", "setPaste pngTiff", "setPaste fileURLPng",
                         "setPaste jpegOnly", "setDelay 300", "setDelay 600", "setDelay 1000", "toggleSemantic",
                         "openLog", "clearCache", "requestAX", "resetPickerSize", "clearUsageHistory", "takeTour",
                         "openWelcome", "checkForUpdates", "toggleAutoUpdate", "quit",
                     }));
}

TEST_F(StatusMenuTest, AnItemWithNothingToAnswerItIsDisabled)
{
    StatusMenu::Actions actions = recording(calls);
    actions.requestAX = {};
    StatusMenu::build(menu, {}, actions);
    const QStringList lines = describe(menu);
    EXPECT_TRUE(lines.contains("Grant Accessibility (needed for paste)… (off)"));
    EXPECT_TRUE(lines.contains("Reset picker size"));
}
