// Two starts at the same moment, as a double click on the menu entry gives
// them: one program runs, the other hands it its start and ends.
#include "Program.h"
#include "support/ClosedPort.h"
#include "support/FreshStart.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

TEST(TwoStartsE2E, StartsAtTheSameMomentLeaveOneProgram)
{
    returningStart();
    // Each pair races afresh: asking for a running program and listening are
    // two steps, and both starts can ask before either listens.
    for (int pair = 0; pair < 20; ++pair) {
        SCOPED_TRACE(pair);
        E2e::Program first(closedPortUrl());
        E2e::Program second(closedPortUrl());
        const auto ended = [](E2e::Program &program) { return program.process().state() == QProcess::NotRunning; };
        ASSERT_TRUE(spinUntil([&] { return ended(first) || ended(second); }, 30000))
            << "both run: " << first.errors().toStdString() << second.errors().toStdString();
        E2e::Program &loser = ended(first) ? first : second;
        E2e::Program &winner = ended(first) ? second : first;
        EXPECT_EQ(loser.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(loser.process().exitCode(), 0) << loser.errors().toStdString();
        EXPECT_FALSE(ended(winner)) << winner.errors().toStdString();
        EXPECT_TRUE(winner.quit()) << winner.errors().toStdString();
    }
}
