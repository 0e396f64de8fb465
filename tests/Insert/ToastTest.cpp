/*
 * Shows real toasts and follows them through QPointers, which turn null once a toast has deleted
 * itself.
 */
#include "Insert/Toast.h"

#include "support/Spin.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

TEST(Toast, NewerReplacesOlderAtOnceAndOutlivesItsTimer)
{
    Toast::show("first", 0.05);
    QPointer<QWidget> first = Toast::current();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // Together these keep the toast from taking focus or clicks from the window being pasted into.
    EXPECT_TRUE(first->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    Toast::show("second", 1.0);
    QPointer<QWidget> second = Toast::current();
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    EXPECT_NE(first, second);
    // The replaced toast may be deleted already or only hidden.
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(Toast::currentText(), "second");

    // The first one's time and its fade pass: the second stays, unfaded.
    ASSERT_TRUE(spinUntil([&] { return !first && sinceSecond.elapsed() > 50 + 250 + 100; }));
    ASSERT_TRUE(second);
    EXPECT_EQ(Toast::current(), second.data());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->windowOpacity(), 1.0);

    ASSERT_TRUE(spinUntil([&] { return !second; }));
    EXPECT_EQ(Toast::current(), nullptr);
}

TEST(Toast, ZeroSecondsFadesAtOnceAndSitsNearTheBottomCentre)
{
    Toast::show("A long message that makes a wide single-line toast", 0);
    QPointer<QWidget> toast = Toast::current();
    ASSERT_TRUE(toast);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = toast->geometry();
    // Centring an odd width rounds, hence one pixel of tolerance.
    EXPECT_LE(std::abs(frame.center().x() - visible.center().x()), 1);
    // QRect::bottom() is one less than the real edge: for an area ending at 1040 it gives 1039,
    // and the toast must end at 950.
    EXPECT_EQ(frame.bottom() + 1, visible.bottom() + 1 - 90);
    EXPECT_GT(frame.width(), frame.height() * 4);
    ASSERT_TRUE(spinUntil([&] { return !toast; }));
}
