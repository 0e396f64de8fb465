/*
 * Converts stored Carbon key codes and modifier bits into Qt key chords and back. A table fixes
 * the forward direction, with combinations that must be refused, and a loop over the codes ties
 * both directions together.
 */
#include "HotKey/CarbonKeys.h"

#include <gtest/gtest.h>

namespace {

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto alt = Qt::AltModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto super = Qt::MetaModifier;
constexpr auto keypad = Qt::KeypadModifier;

}

TEST(CarbonKeys, StoredCombinationsMapToChords)
{
    struct Case
    {
        std::uint32_t keyCode, modifiers;
        std::optional<KeyChord> chord;
    };
    // The modifier bits add up: 0x1800 is 0x1000 for Ctrl plus 0x0800 for Alt. One unknown bit
    // refuses the whole combination, even beside a valid key.
    const Case cases[] = {
        {46, 0x1000, KeyChord{Qt::Key_M, ctrl}},                // Ctrl+M, the default
        {46, 0x1800, KeyChord{Qt::Key_M, ctrl | alt}},          // Ctrl+Alt+M
        {49, 0x1800, KeyChord{Qt::Key_Space, ctrl | alt}},      // Ctrl+Alt+Space
        {49, 0x0800, KeyChord{Qt::Key_Space, alt}},             // Alt+Space
        {46, 0x0300, KeyChord{Qt::Key_M, super | shift}},       // Super+Shift+M
        {122, 0, KeyChord{Qt::Key_F1, {}}},
        {9, 0x1000, KeyChord{Qt::Key_V, ctrl}},
        {76, 0x1000, KeyChord{Qt::Key_Enter, ctrl | keypad}},   // the keypad's Enter
        {82, 0, KeyChord{Qt::Key_0, keypad}},
        {10, 0x1000, std::nullopt},           // no key with that code on the ANSI layout
        {46, 0x1000 | 0x10000, std::nullopt}, // an unknown modifier bit
        {4000, 0, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CarbonKeys::toChord(c.keyCode, c.modifiers), c.chord) << c.keyCode << " " << c.modifiers;
}

TEST(CarbonKeys, QtKeysMapBackForTheRecorder)
{
    EXPECT_EQ(CarbonKeys::keyCode(Qt::Key_M, false), 46u);
    EXPECT_EQ(CarbonKeys::keyCode(Qt::Key_Space, false), 49u);
    EXPECT_EQ(CarbonKeys::keyCode(Qt::Key_0, false), 29u);
    EXPECT_EQ(CarbonKeys::keyCode(Qt::Key_0, true), 82u);
    EXPECT_EQ(CarbonKeys::keyCode(Qt::Key_Shift, false), std::nullopt);
    // The keypad flag adds no bit here because the key code already carries it: 0 is code 29 in
    // the main row and 82 on the keypad.
    EXPECT_EQ(CarbonKeys::modifiers(ctrl | alt | keypad), 0x1800u);
    EXPECT_EQ(CarbonKeys::modifiers(super | shift), 0x0300u);
    for (std::uint32_t code = 0; code < 128; ++code) {
        // Codes without a key are passed over. For the rest, keypad keys included, the modifiers
        // must come back as exactly 0x1300.
        if (auto chord = CarbonKeys::toChord(code, 0x1300)) {
            EXPECT_EQ(CarbonKeys::keyCode(chord->key, chord->modifiers & keypad), code);
            EXPECT_EQ(CarbonKeys::modifiers(chord->modifiers), 0x1300u);
        }
    }
}
