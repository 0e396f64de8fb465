#include "Desktop/FocusProbe.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using Focus = Accessibility::Focus;

namespace {

// Answers questions one at a time, each only when the test lets it go.
struct ScriptedAsker
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Focus> answers; // the next answers, in order
    int asked = 0, released = 0, answered = 0;

    Focus ask(qint64)
    {
        std::unique_lock lock(mutex);
        const int mine = ++asked;
        changed.notify_all();
        changed.wait(lock, [&] { return released >= mine; });
        ++answered;
        changed.notify_all();
        return answers.at(mine - 1);
    }
    void release()
    {
        std::lock_guard lock(mutex);
        ++released;
        changed.notify_all();
    }
    void waitUntil(int &counter, int value)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return counter >= value; });
    }
};

}

TEST(FocusProbe, AnAnswerToAQuestionAskedBeforeTheLastProbeIsDropped)
{
    ScriptedAsker asker;
    asker.answers = {Focus::notTextField, Focus::textField};
    FocusProbe probe([&](qint64 pid) { return asker.ask(pid); });

    probe.probe(42);
    asker.waitUntil(asker.asked, 1);
    probe.probe(42); // the user pressed the hot key again while the first question was out
    asker.release();
    asker.waitUntil(asker.answered, 1);
    // The old answer came after the new probe: not taken for the new question.
    asker.waitUntil(asker.asked, 2);
    EXPECT_EQ(probe.focusOf(42), Focus::unknown);

    asker.release();
    asker.waitUntil(asker.answered, 2);
    // Stored under the lock right after ask returns.
    while (probe.focusOf(42) == Focus::unknown)
        std::this_thread::yield();
    EXPECT_EQ(probe.focusOf(42), Focus::textField);
    EXPECT_EQ(probe.focusOf(43), Focus::unknown);
}
