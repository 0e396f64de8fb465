#include "Desktop/Accessibility.h"

#include <gtest/gtest.h>

#include <tuple>

TEST(Accessibility, FocusedRoleClassification)
{
    using F = Accessibility::Focus;
    struct Case
    {
        const char *role;
        bool editable;
        F focus;
    };
    const Case cases[] = {
        {"text", false, F::textField},       {"entry", false, F::textField},
        {"password text", false, F::textField}, {"combo box", false, F::textField},
        {"terminal", false, F::textField},   {"push button", true, F::textField},
        {"document web", false, F::unknown}, {"unknown", false, F::unknown},
        {"", false, F::unknown},             {"push button", false, F::notTextField},
        {"list item", false, F::notTextField}, {"frame", false, F::notTextField},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Accessibility::classify(c.role, c.editable), c.focus) << c.role;
}

TEST(Accessibility, TheDesktopAndFileManagersTakeNoTextWhenNothingIsFocused)
{
    using F = Accessibility::Focus;
    const std::tuple<const char *, bool, F> cases[] = {
        {"", true, F::notTextField},          {"Pcmanfm", true, F::notTextField},
        {"org.gnome.Nautilus", false, F::notTextField}, {"Thunar", false, F::notTextField},
        {"dolphin", false, F::notTextField},  {"Firefox", false, F::unknown},
        {"", false, F::unknown},
    };
    for (const auto &[windowClass, desktop, focus] : cases)
        EXPECT_EQ(Accessibility::withoutFocusedElement(windowClass, desktop), focus) << windowClass;
}
