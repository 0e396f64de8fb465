/*
 * Translates between Qt key codes and X11 keysyms in both directions, and Qt modifiers into core
 * masks. Letters, printable ASCII and F-keys are computed by offset; whatever is left goes through
 * a linear search of one table that both directions share. Nothing here keeps state or needs an X
 * connection.
 */
#include "Desktop/X11/QtKeys.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

struct Entry
{
    std::uint32_t keysym;
    int key;
    // Tells apart keys that share a Qt code: XK_KP_1 has Qt::Key_1 like the main digit, and is
    // found only when keypad is true.
    bool keypad = false;
};

// Beside the printable ASCII keys, which are their own keysyms, and the
// F-keys, which run in order in both.
constexpr Entry table[] = {
    {XK_Return, Qt::Key_Return}, {XK_Tab, Qt::Key_Tab}, {XK_BackSpace, Qt::Key_Backspace},
    {XK_Escape, Qt::Key_Escape}, {XK_Delete, Qt::Key_Delete}, {XK_Insert, Qt::Key_Insert},
    {XK_Home, Qt::Key_Home}, {XK_End, Qt::Key_End}, {XK_Page_Up, Qt::Key_PageUp},
    {XK_Page_Down, Qt::Key_PageDown}, {XK_Left, Qt::Key_Left}, {XK_Right, Qt::Key_Right},
    {XK_Up, Qt::Key_Up}, {XK_Down, Qt::Key_Down}, {XK_Help, Qt::Key_Help},
    {XK_KP_0, Qt::Key_0, true}, {XK_KP_1, Qt::Key_1, true}, {XK_KP_2, Qt::Key_2, true},
    {XK_KP_3, Qt::Key_3, true}, {XK_KP_4, Qt::Key_4, true}, {XK_KP_5, Qt::Key_5, true},
    {XK_KP_6, Qt::Key_6, true}, {XK_KP_7, Qt::Key_7, true}, {XK_KP_8, Qt::Key_8, true},
    {XK_KP_9, Qt::Key_9, true}, {XK_KP_Decimal, Qt::Key_Period, true},
    {XK_KP_Multiply, Qt::Key_Asterisk, true}, {XK_KP_Add, Qt::Key_Plus, true},
    {XK_KP_Divide, Qt::Key_Slash, true}, {XK_KP_Enter, Qt::Key_Enter, true},
    {XK_KP_Subtract, Qt::Key_Minus, true}, {XK_KP_Equal, Qt::Key_Equal, true},
    // Modifier keys, read but never grabbed alone.
    {XK_Shift_L, Qt::Key_Shift}, {XK_Shift_R, Qt::Key_Shift}, {XK_Control_L, Qt::Key_Control},
    {XK_Control_R, Qt::Key_Control}, {XK_Caps_Lock, Qt::Key_CapsLock}, {XK_Shift_Lock, Qt::Key_CapsLock},
    {XK_Meta_L, Qt::Key_Meta}, {XK_Meta_R, Qt::Key_Meta}, {XK_Alt_L, Qt::Key_Alt}, {XK_Alt_R, Qt::Key_Alt},
    {XK_Super_L, Qt::Key_Super_L}, {XK_Super_R, Qt::Key_Super_R}, {XK_Hyper_L, Qt::Key_Hyper_L},
    {XK_Hyper_R, Qt::Key_Hyper_R}, {XK_Num_Lock, Qt::Key_NumLock}, {XK_Mode_switch, Qt::Key_Mode_switch},
};

constexpr int functionKeys = 35;

}

std::optional<std::uint32_t> X11::keysym(int key, bool keypad)
{
    // Keypad keys skip the ranges, which would turn Key_5 into the main block's XK_5 instead of
    // XK_KP_5.
    if (!keypad) {
        // Comes before the ASCII range because Qt codes letters in upper case, while the unshifted
        // key has the lower-case keysym: Key_C, 0x43, must give XK_c, 0x63.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return std::uint32_t(key - Qt::Key_A + XK_a);
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            return std::uint32_t(key);
        if (key >= Qt::Key_F1 && key < Qt::Key_F1 + functionKeys)
            return std::uint32_t(key - Qt::Key_F1 + XK_F1);
    }
    // The first match wins, so Key_Shift gives XK_Shift_L, listed before XK_Shift_R.
    for (const auto &entry : table)
        if (entry.key == key && entry.keypad == keypad)
            return entry.keysym;
    return std::nullopt;
}

int X11::qtKey(std::uint32_t keysym)
{
    // Only lower case needs moving; XK_A to XK_Z equal Qt's codes and pass through the next range.
    if (keysym >= XK_a && keysym <= XK_z)
        return int(keysym - XK_a) + Qt::Key_A;
    if (keysym >= XK_space && keysym <= XK_asciitilde)
        return int(keysym);
    if (keysym >= XK_F1 && keysym < XK_F1 + functionKeys)
        return int(keysym - XK_F1) + Qt::Key_F1;
    // The group and level keys (AltGr among them) are modifiers too.
    if (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Last_Group_Lock)
        return Qt::Key_AltGr;
    // The keypad flag is lost on the way back: XK_KP_1 and XK_1 both give Key_1.
    for (const auto &entry : table)
        if (entry.keysym == keysym)
            return entry.key;
    return Qt::Key_unknown;
}

// Drops other bits; KeypadModifier is expressed through the choice of keysym instead.
std::uint16_t X11::modifierMask(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= ShiftMask;
    if (modifiers & Qt::ControlModifier)
        mask |= ControlMask;
    if (modifiers & Qt::AltModifier)
        mask |= Mod1Mask;
    if (modifiers & Qt::MetaModifier)
        mask |= Mod4Mask;
    return mask;
}
