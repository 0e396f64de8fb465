/*
 * Tests hot key recording at two levels: the rule that turns a single key press into a reading,
 * and a live recorder with its panel. The live tests send keys to the panel or to another widget,
 * count refusals through a replaced beep, and collect outcomes in results, where an empty optional
 * stands for a cancelled recording. Outcomes arrive during the call that causes them, while the
 * panel goes away only once events have been processed.
 */
#include "UI/Windows/HotKeyRecorder.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = HotKeyRecorder::Reading::Kind;
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto super = Qt::MetaModifier;
constexpr auto keypad = Qt::KeypadModifier;

// The last three fields are compared for recorded rows only, so the other rows leave them at their
// defaults.
struct Case
{
    int key; // the physical key's, as the desktop reads it
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    Kind kind;
    std::uint32_t keyCode = 0;
    std::uint32_t mask = 0;
    const char *label = "";
};

// A key press; off X11 the desktop cannot tell the physical key, so the
// recording reads Qt's key.
void press(QWidget *to, int qtKey, Qt::KeyboardModifiers modifiers)
{
    // sendEvent() delivers before it returns, so beeps and results can be checked right after a
    // press.
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(to, &event);
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

}

TEST(HotKeyRecorderRule, ReadsEachPressAsTheStoredCombination)
{
    // A letter needs Ctrl, Alt or Super, and Shift alone is not enough; a function key may stand
    // alone. The mask adds one bit per modifier: Ctrl 0x1000, Alt 0x0800, Shift 0x0200, Super
    // 0x0100, so Ctrl+Alt gives 0x1800 and Super+Shift 0x0300. The keypad flag never enters the
    // mask: it picks another key code, as with 82 for the keypad's 0, while the label stays a
    // plain "Alt+0".
    const Case cases[] = {
        {Qt::Key_M, Qt::Key_M, {}, Kind::refused},
        {Qt::Key_M, Qt::Key_M, shift, Kind::refused},
        {Qt::Key_M, Qt::Key_M, ctrl, Kind::recorded, 46, 0x1000, "Ctrl+M"},
        {Qt::Key_F5, Qt::Key_F5, {}, Kind::recorded, 96, 0, "F5"},
        {Qt::Key_F5, Qt::Key_F5, shift, Kind::recorded, 96, 0x0200, "Shift+F5"},
        {Qt::Key_Space, Qt::Key_Space, ctrl | alt, Kind::recorded, 49, 0x1800, "Ctrl+Alt+Space"},
        {Qt::Key_M, Qt::Key_M, super | shift, Kind::recorded, 46, 0x0300, "Super+Shift+M"},
        {Qt::Key_Return, Qt::Key_Return, super, Kind::recorded, 36, 0x0100, "Super+Return"},
        {Qt::Key_Backspace, Qt::Key_Backspace, alt, Kind::recorded, 51, 0x0800, "Alt+Backspace"},
        // The physical key's own character, not what Shift makes of it.
        {Qt::Key_1, Qt::Key_Exclam, ctrl | shift, Kind::recorded, 18, 0x1200, "Ctrl+Shift+1"},
        {Qt::Key_Left, Qt::Key_Left, ctrl, Kind::recorded, 123, 0x1000, "Ctrl+Left"},
        // The keypad's keys are their own.
        {Qt::Key_Enter, Qt::Key_Enter, ctrl | keypad, Kind::recorded, 76, 0x1000, "Ctrl+Enter"},
        {Qt::Key_0, Qt::Key_0, alt | keypad, Kind::recorded, 82, 0x0800, "Alt+0"},
        {Qt::Key_Return, Qt::Key_Return, ctrl | keypad, Kind::refused},
        // Escape cancels whatever is held.
        {Qt::Key_Escape, Qt::Key_Escape, {}, Kind::cancelled},
        {Qt::Key_Escape, Qt::Key_Escape, super | shift, Kind::cancelled},
        // A modifier alone is no key yet.
        {Qt::Key_Control, Qt::Key_Control, ctrl, Kind::ignored},
        {Qt::Key_Shift, Qt::Key_Shift, shift, Kind::ignored},
        {Qt::Key_Super_L, Qt::Key_Super_L, super, Kind::ignored},
        {Qt::Key_AltGr, Qt::Key_AltGr, {}, Kind::ignored},
        {Qt::Key_CapsLock, Qt::Key_CapsLock, {}, Kind::ignored},
        {Qt::Key_Mode_switch, Qt::Key_unknown, {}, Kind::ignored},
        // A key the stored format cannot name cannot be the hot key.
        {Qt::Key_Print, Qt::Key_Print, ctrl, Kind::refused},
    };
    for (const Case &c : cases) {
        // Both keys are passed because they can differ: Ctrl+Shift+1 arrives as an exclamation
        // mark but is labelled with 1, and Mode_switch is recognised although Qt's key is unknown.
        const auto reading = HotKeyRecorder::read(c.key, c.qtKey, c.modifiers);
        EXPECT_EQ(reading.kind, c.kind) << c.key << " " << c.label;
        if (c.kind != Kind::recorded)
            continue;
        EXPECT_EQ(reading.combo.keyCode, c.keyCode) << c.label;
        EXPECT_EQ(reading.combo.modifiers, c.mask) << c.label;
        EXPECT_EQ(reading.combo.label, QString::fromUtf8(c.label));
    }
}

class HotKeyRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the sound with a counter, so a test can tell a refused key from one that was
        // silently ignored.
        recorder.beep = [this] { ++beeps; };
    }

    // Starts a recording whose outcome lands in results.
    void record()
    {
        // The callback only appends, so one outcome too many would show in the size of results.
        recorder.record([this](std::optional<HotKeyRecorder::Combo> combo) { results.append(combo); });
        settle();
    }

    HotKeyRecorder recorder;
    int beeps = 0;
    QList<std::optional<HotKeyRecorder::Combo>> results;
};

TEST_F(HotKeyRecorderTest, KeepsWaitingThroughRefusedKeysAndEndsOnAShortcut)
{
    record();
    ASSERT_TRUE(recorder.panel());
    EXPECT_TRUE(recorder.panel()->isVisible());
    EXPECT_EQ(recorder.panel()->windowTitle(), "Record shortcut");
    // The prompt's three lines stand as written: none of them wraps.
    const auto *prompt = recorder.panel()->findChild<QLabel *>();
    ASSERT_TRUE(prompt);
    // Compares the height the text needs at its real width with three lines; the extra 1 leaves
    // room for rounding.
    EXPECT_LE(prompt->heightForWidth(prompt->width()), 3 * QFontMetrics(prompt->font()).lineSpacing() + 1);
    if (const char *out = getenv("QUODLIN_GRAB_DIR"))
        recorder.panel()->grab().save(QString::fromUtf8(out) + "/recorder.png");

    press(recorder.panel(), Qt::Key_Control, ctrl);
    press(recorder.panel(), Qt::Key_M, {});
    press(recorder.panel(), Qt::Key_M, shift);
    // Control alone is ignored without a sound, while M and Shift+M are refused with one beep
    // each. None of the three ends the recording.
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(recorder.isRecording());

    press(recorder.panel(), Qt::Key_Space, ctrl | alt);
    // Checked before settle(): the result must not depend on the panel having closed.
    ASSERT_EQ(results.size(), 1);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(*results[0], (HotKeyRecorder::Combo{49, 0x1800, "Ctrl+Alt+Space"}));
    settle();
    EXPECT_FALSE(recorder.panel());
    EXPECT_FALSE(recorder.isRecording());
}

TEST_F(HotKeyRecorderTest, TakesEveryKeyOfTheProgramOnlyWhileRecording)
{
    QLineEdit other;
    other.show();
    record();
    // These keys go straight to another widget and still reach the recorder. Without modifiers,
    // "a" and "b" are both refused, which makes two beeps and leaves the field empty.
    QTest::keyClicks(&other, "ab");
    EXPECT_EQ(other.text(), "");
    EXPECT_EQ(beeps, 2);

    // Escape cancels with Super held too, and even when it is sent to a widget outside the panel.
    press(&other, Qt::Key_Escape, super);
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0]);
    // No events are processed in between, so the keys must be free as soon as the recording ends.
    // The beep count stays at 2.
    QTest::keyClicks(&other, "ab");
    EXPECT_EQ(other.text(), "ab");
    EXPECT_EQ(beeps, 2);
}

TEST_F(HotKeyRecorderTest, ASecondRecordingCancelsTheFirstAndClosingTheWindowCancels)
{
    record();
    // A QPointer turns null if the panel is deleted, so the later check accepts a first panel that
    // is either gone or merely hidden.
    QPointer<QWidget> first = recorder.panel();
    record();
    // Starting the second recording delivers the first one's cancellation; the second has no
    // outcome yet.
    ASSERT_EQ(results.size(), 1);
    EXPECT_FALSE(results[0]);
    settle();
    EXPECT_TRUE(!first || !first->isVisible());
    ASSERT_TRUE(recorder.panel());

    // The window manager's close (Alt+F4) is a cancel: the keys are free again.
    recorder.panel()->close();
    // The cancellation comes out of close() itself, before any further events run.
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[1]);
    EXPECT_FALSE(recorder.isRecording());
    settle();
    EXPECT_FALSE(recorder.panel());
    QLineEdit other;
    other.show();
    QTest::keyClicks(&other, "ok");
    EXPECT_EQ(other.text(), "ok");

    // And the recorder records again after that.
    record();
    press(recorder.panel(), Qt::Key_F5, {});
    // Two cancellations came before, so this is the third outcome, and a plain F5 carries an empty
    // mask.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(*results[2], (HotKeyRecorder::Combo{96, 0, "F5"}));
}
