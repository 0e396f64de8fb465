/*
 * Checks the translation between stored Carbon key codes and modifier bits and the keysyms and
 * masks X11 uses. toX11() serves stored combinations, while keyCode() and modifiers() go the other
 * way for the recorder.
 */
#include "HotKey/CarbonKeys.h"

#include <gtest/gtest.h>
// After gtest: X.h defines None.
#include <X11/X.h>
#include <X11/keysym.h>

using CarbonKeys::X11Chord;

TEST(CarbonKeys, StoredCombinationsMapToX11Chords)
{
    struct Case
    {
        std::uint32_t keyCode, modifiers;
        std::optional<X11Chord> chord;
    };
    // Modifier bits add up: 0x1800 is control 0x1000 plus option 0x0800. An unknown bit rejects
    // the whole chord rather than being ignored.
    const Case cases[] = {
        {46, 0x1000, X11Chord{XK_m, ControlMask}},                   // Ctrl+M, the default
        {46, 0x1800, X11Chord{XK_m, ControlMask | Mod1Mask}},        // Ctrl+Alt+M
        {49, 0x1800, X11Chord{XK_space, ControlMask | Mod1Mask}},    // Ctrl+Alt+Space
        {49, 0x0800, X11Chord{XK_space, Mod1Mask}},                  // Alt+Space
        {46, 0x0300, X11Chord{XK_m, Mod4Mask | ShiftMask}},          // Super+Shift+M
        {122, 0, X11Chord{XK_F1, 0}},
        {9, 0x1000, X11Chord{XK_v, ControlMask}},
        {10, 0x1000, std::nullopt},     // no key with that code on the ANSI layout
        {46, 0x1000 | 0x10000, std::nullopt}, // an unknown modifier bit
        {4000, 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CarbonKeys::toX11(c.keyCode, c.modifiers), c.chord) << c.keyCode << " " << c.modifiers;
}

TEST(CarbonKeys, X11KeysMapBackForTheRecorder)
{
    EXPECT_EQ(CarbonKeys::keyCode(XK_m), 46u);
    EXPECT_EQ(CarbonKeys::keyCode(XK_M), 46u);
    EXPECT_EQ(CarbonKeys::keyCode(XK_space), 49u);
    EXPECT_EQ(CarbonKeys::keyCode(XK_Shift_L), std::nullopt);
    // Caps Lock is dropped, so a combination recorded with it on is the same as without it.
    EXPECT_EQ(CarbonKeys::modifiers(ControlMask | Mod1Mask | LockMask), 0x1800u);
    // Codes without a key are skipped. The rest must return to the same code, so no two codes may
    // share a keysym; the shift bit in 0x1300 must not change the keysym either.
    for (std::uint32_t code = 0; code < 128; ++code) {
        if (auto chord = CarbonKeys::toX11(code, 0x1300)) {
            EXPECT_EQ(CarbonKeys::keyCode(chord->keysym), code);
        }
    }
}
