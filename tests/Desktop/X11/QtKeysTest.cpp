/*
 * Translates keys between Qt and X11 in both directions and compares each result with a fixed
 * keysym. The storedKeys table drives the forward and the backward lookup from the same rows, so a
 * key that is added or changed must survive the round trip. A second test takes keysyms and keys
 * outside that table, where the answer may be a modifier key, Key_unknown or no value. The last
 * one turns Qt modifier flags into the X core mask.
 */
#include "Desktop/X11/QtKeys.h"

#include <gtest/gtest.h>
// After gtest: X.h defines None.
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

// The pair of key and keypad is the input of the forward lookup, and the keysym alone is the input
// of the backward one.
struct Row
{
    int key;
    // Tells apart rows that share a Qt key: Key_Period gives XK_period without the flag and
    // XK_KP_Decimal with it.
    bool keypad;
    std::uint32_t keysym;
};

// Every key a stored hot key can name, with the keysym it was always grabbed as.
constexpr Row storedKeys[] = {
    {Qt::Key_A, false, XK_a},
    {Qt::Key_S, false, XK_s},
    {Qt::Key_D, false, XK_d},
    {Qt::Key_F, false, XK_f},
    {Qt::Key_H, false, XK_h},
    {Qt::Key_G, false, XK_g},
    {Qt::Key_Z, false, XK_z},
    {Qt::Key_X, false, XK_x},
    {Qt::Key_C, false, XK_c},
    {Qt::Key_V, false, XK_v},
    {Qt::Key_B, false, XK_b},
    {Qt::Key_Q, false, XK_q},
    {Qt::Key_W, false, XK_w},
    {Qt::Key_E, false, XK_e},
    {Qt::Key_R, false, XK_r},
    {Qt::Key_Y, false, XK_y},
    {Qt::Key_T, false, XK_t},
    {Qt::Key_1, false, XK_1},
    {Qt::Key_2, false, XK_2},
    {Qt::Key_3, false, XK_3},
    {Qt::Key_4, false, XK_4},
    {Qt::Key_6, false, XK_6},
    {Qt::Key_5, false, XK_5},
    {Qt::Key_Equal, false, XK_equal},
    {Qt::Key_9, false, XK_9},
    {Qt::Key_7, false, XK_7},
    {Qt::Key_Minus, false, XK_minus},
    {Qt::Key_8, false, XK_8},
    {Qt::Key_0, false, XK_0},
    {Qt::Key_BracketRight, false, XK_bracketright},
    {Qt::Key_O, false, XK_o},
    {Qt::Key_U, false, XK_u},
    {Qt::Key_BracketLeft, false, XK_bracketleft},
    {Qt::Key_I, false, XK_i},
    {Qt::Key_P, false, XK_p},
    {Qt::Key_Return, false, XK_Return},
    {Qt::Key_L, false, XK_l},
    {Qt::Key_J, false, XK_j},
    {Qt::Key_Apostrophe, false, XK_apostrophe},
    {Qt::Key_K, false, XK_k},
    {Qt::Key_Semicolon, false, XK_semicolon},
    {Qt::Key_Backslash, false, XK_backslash},
    {Qt::Key_Comma, false, XK_comma},
    {Qt::Key_Slash, false, XK_slash},
    {Qt::Key_N, false, XK_n},
    {Qt::Key_M, false, XK_m},
    {Qt::Key_Period, false, XK_period},
    {Qt::Key_Tab, false, XK_Tab},
    {Qt::Key_Space, false, XK_space},
    {Qt::Key_QuoteLeft, false, XK_grave},
    {Qt::Key_Backspace, false, XK_BackSpace},
    {Qt::Key_Escape, false, XK_Escape},
    {Qt::Key_Period, true, XK_KP_Decimal},
    {Qt::Key_Asterisk, true, XK_KP_Multiply},
    {Qt::Key_Plus, true, XK_KP_Add},
    {Qt::Key_Slash, true, XK_KP_Divide},
    {Qt::Key_Enter, true, XK_KP_Enter},
    {Qt::Key_Minus, true, XK_KP_Subtract},
    {Qt::Key_Equal, true, XK_KP_Equal},
    {Qt::Key_0, true, XK_KP_0},
    {Qt::Key_1, true, XK_KP_1},
    {Qt::Key_2, true, XK_KP_2},
    {Qt::Key_3, true, XK_KP_3},
    {Qt::Key_4, true, XK_KP_4},
    {Qt::Key_5, true, XK_KP_5},
    {Qt::Key_6, true, XK_KP_6},
    {Qt::Key_7, true, XK_KP_7},
    {Qt::Key_8, true, XK_KP_8},
    {Qt::Key_9, true, XK_KP_9},
    {Qt::Key_F5, false, XK_F5},
    {Qt::Key_F6, false, XK_F6},
    {Qt::Key_F7, false, XK_F7},
    {Qt::Key_F3, false, XK_F3},
    {Qt::Key_F8, false, XK_F8},
    {Qt::Key_F9, false, XK_F9},
    {Qt::Key_F11, false, XK_F11},
    {Qt::Key_F13, false, XK_F13},
    {Qt::Key_F14, false, XK_F14},
    {Qt::Key_F10, false, XK_F10},
    {Qt::Key_F12, false, XK_F12},
    {Qt::Key_F15, false, XK_F15},
    {Qt::Key_Help, false, XK_Help},
    {Qt::Key_Home, false, XK_Home},
    {Qt::Key_PageUp, false, XK_Page_Up},
    {Qt::Key_Delete, false, XK_Delete},
    {Qt::Key_F4, false, XK_F4},
    {Qt::Key_End, false, XK_End},
    {Qt::Key_F2, false, XK_F2},
    {Qt::Key_PageDown, false, XK_Page_Down},
    {Qt::Key_F1, false, XK_F1},
    {Qt::Key_Left, false, XK_Left},
    {Qt::Key_Right, false, XK_Right},
    {Qt::Key_Down, false, XK_Down},
    {Qt::Key_Up, false, XK_Up},
};

}

TEST(QtKeys, EveryStoredKeyIsGrabbedAsItsKeysymAndReadBack)
{
    for (const Row &row : storedKeys) {
        EXPECT_EQ(X11::keysym(row.key, row.keypad), row.keysym) << std::hex << row.key;
        // The backward lookup returns the key without the keypad flag, so XK_5 and XK_KP_5 must
        // both read as Qt::Key_5. Both messages print in hex, the form in which the keysym headers
        // list their values.
        EXPECT_EQ(X11::qtKey(row.keysym), row.key) << std::hex << row.keysym;
    }
}

TEST(QtKeys, ReadingKeysOfEitherCaseModifiersAndUnknownOnes)
{
    // The table holds the lower-case keysyms; the upper-case XK_M has to lead to the same Qt key
    // as XK_m.
    EXPECT_EQ(X11::qtKey(XK_M), Qt::Key_M);
    EXPECT_EQ(X11::qtKey(XK_F20), Qt::Key_F20);
    EXPECT_EQ(X11::keysym(Qt::Key_F20, false), XK_F20);
    // The keypad flag is part of the lookup and not a hint: there is no M on the keypad, so the
    // answer is empty instead of falling back to XK_m.
    EXPECT_EQ(X11::keysym(Qt::Key_M, true), std::nullopt);
    // Print is refused in both directions: here it has no keysym, and below XK_Print reads as
    // Key_unknown.
    EXPECT_EQ(X11::keysym(Qt::Key_Print, false), std::nullopt);
    // Modifier keys must be recognised as such and kept apart from unknown keys. The backward
    // lookup has no empty result, so Key_unknown stands for a keysym it cannot name, as for the
    // Cyrillic letter.
    const std::pair<std::uint32_t, int> modifiers[] = {
        {XK_Shift_R, Qt::Key_Shift},   {XK_Control_L, Qt::Key_Control}, {XK_Super_L, Qt::Key_Super_L},
        {XK_Caps_Lock, Qt::Key_CapsLock}, {XK_ISO_Level3_Shift, Qt::Key_AltGr}, {XK_Mode_switch, Qt::Key_Mode_switch},
        {XK_Num_Lock, Qt::Key_NumLock}, {XK_Cyrillic_a, Qt::Key_unknown}, {XK_Print, Qt::Key_unknown},
    };
    for (const auto &[keysym, key] : modifiers)
        EXPECT_EQ(X11::qtKey(keysym), key) << std::hex << keysym;
}

TEST(QtKeys, ModifiersBecomeCoreMasks)
{
    EXPECT_EQ(X11::modifierMask(Qt::ControlModifier), ControlMask);
    // The keypad flag has no bit in the mask: Ctrl, Alt and keypad together give just ControlMask
    // | Mod1Mask.
    EXPECT_EQ(X11::modifierMask(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), ControlMask | Mod1Mask);
    EXPECT_EQ(X11::modifierMask(Qt::MetaModifier | Qt::ShiftModifier), Mod4Mask | ShiftMask);
    EXPECT_EQ(X11::modifierMask({}), 0);
}
