#include "App/Modes/BenchDeadline.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

TEST(BenchDeadlineTest, APassedDeadlinePrintsItsLastMessageAndEndsWithOne)
{
    testing::internal::CaptureStdout();
    BenchDeadline deadline;
    deadline.arm(10, QStringLiteral("first: timed out"));
    deadline.arm(20, QStringLiteral("second: timed out"));
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "second: timed out\n");
}

TEST(BenchDeadlineTest, ADisarmedDeadlineNeverEnds)
{
    testing::internal::CaptureStdout();
    BenchDeadline deadline;
    deadline.arm(10, QStringLiteral("step: timed out"));
    deadline.disarm();
    QTimer::singleShot(50, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
