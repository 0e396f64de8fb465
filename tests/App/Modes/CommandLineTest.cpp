#include "App/Modes/CommandLine.h"

#include <gtest/gtest.h>

namespace {

struct Case
{
    QStringList arguments;
    QStringList flags;   // what runs, in order
    QStringList words;   // the last one's words
    bool takesOver;
};

QStringList args(std::initializer_list<const char *> words)
{
    QStringList list{QStringLiteral("/usr/bin/quodlin")};
    for (const char *w : words)
        list.append(QString::fromUtf8(w));
    return list;
}

}

TEST(CommandLineTest, TheFirstFlagOfTheTableWinsWithItsWords)
{
    const QList<Case> cases = {
        {args({}), {}, {}, false},
        {args({"--show"}), {}, {}, false},
        // Whole arguments only, case-sensitive.
        {args({"--bench=1", "--BENCH"}), {}, {}, false},
        // Table order, not command-line order.
        {args({"--paging-test", "--bench"}), {"--bench"}, {}, true},
        // Too few words: ignored, the next flag is tried, else the normal start.
        {args({"--render-caption", "a", "b", "c"}), {}, {}, false},
        {args({"--render-caption", "a", "b", "c", "--gate-test"}), {"--render-caption"},
         {"a", "b", "c", "--gate-test"}, true},
        {args({"--usage-test"}), {}, {}, false},
        {args({"--usage-test", "--gate-test"}), {"--usage-test"}, {"--gate-test"}, true},
        {args({"--mine-test", "img.jpg", "work", "extra"}), {"--mine-test"}, {"img.jpg", "work"}, true},
        // Only the first occurrence counts.
        {args({"--remote-test", "--remote-test", "cat"}), {"--remote-test"}, {"--remote-test"}, true},
        {args({"--plan-test"}), {"--plan-test"}, {}, true},
        {args({"--plan-test", "a", "b"}), {"--plan-test"}, {"a", "b"}, true},
        {args({"--search-collections", "dir", "cat"}), {"--search-collections"}, {"dir", "cat"}, true},
        {args({"--search-collections", "dir", "cat", "Cats", "more"}), {"--search-collections"},
         {"dir", "cat", "Cats"}, true},
        {args({"--import-test", "dir", "name", "root", "q1", "q2"}), {"--import-test"},
         {"dir", "name", "root", "q1", "q2"}, true},
        // The caption test goes with the normal start or with a later mode.
        {args({"--caption-test"}), {"--caption-test"}, {}, false},
        {args({"--pb-dump", "--caption-test"}), {"--caption-test", "--pb-dump"}, {}, true},
        {args({"--caption-test", "--bench"}), {"--bench"}, {}, true},
        {args({"--bench-prefetch", "--print-config"}), {"--print-config"}, {}, true},
    };
    for (const Case &c : cases) {
        const QList<CommandLine::Invocation> found = CommandLine::invocations(c.arguments);
        QStringList flags;
        for (const auto &invocation : found)
            flags.append(invocation.flag);
        const QString label = c.arguments.join(' ');
        EXPECT_EQ(flags, c.flags) << label.toStdString();
        if (!found.isEmpty()) {
            EXPECT_EQ(found.last().words, c.words) << label.toStdString();
        }
        EXPECT_EQ(CommandLine::takesOver(found), c.takesOver) << label.toStdString();
    }
}

TEST(CommandLineTest, ThePathOfTheProgramIsNoFlag)
{
    EXPECT_TRUE(CommandLine::invocations({QStringLiteral("--bench")}).isEmpty());
}

TEST(CommandLineTest, OnlyTheClipboardDumpAndTheNormalStartNeedADisplay)
{
    EXPECT_TRUE(CommandLine::runsHeadless(CommandLine::invocations(args({"--gate-test"}))));
    EXPECT_TRUE(CommandLine::runsHeadless(CommandLine::invocations(args({"--caption-test", "--print-config"}))));
    EXPECT_FALSE(CommandLine::runsHeadless(CommandLine::invocations(args({"--pb-dump"}))));
    EXPECT_FALSE(CommandLine::runsHeadless(CommandLine::invocations(args({"--caption-test"}))));
    EXPECT_FALSE(CommandLine::runsHeadless(CommandLine::invocations(args({}))));
}

TEST(CommandLineTest, HelpAndVersionAnswerAndEveryUnknownOptionOrMissingWordIsNoted)
{
    EXPECT_EQ(CommandLine::answer(args({"--show", "--help"})), CommandLine::usage());
    EXPECT_TRUE(CommandLine::answer(args({"--version"}))->startsWith("Gorvane "));
    EXPECT_FALSE(CommandLine::answer(args({"--show"})).has_value());
    for (const char *mode : {"--render-caption IMAGE OUTPUT TOP BOTTOM", "--plan-test [PATH...]", "--bench"})
        EXPECT_TRUE(CommandLine::usage().contains(QString("\n  ") + mode + "\n")) << mode;

    const struct
    {
        QStringList arguments;
        QStringList notes;
    } cases[] = {
        {args({}), {}},
        {args({"--show", "--query", "--odd words", "--onboarding"}), {}},
        {args({"--shwo"}), {"quodlin: unknown option --shwo (quodlin --help lists them); ignored"}},
        {args({"--render-caption", "a", "b"}), {"quodlin: --render-caption takes IMAGE OUTPUT TOP BOTTOM (given 2); ignored"}},
        {args({"--usage-test"}), {"quodlin: --usage-test takes FILE (given 0); ignored"}},
        // A mode's words are its own, whatever they look like.
        {args({"--remote-test", "--nope"}), {}},
        {args({"--search-collections", "dir", "cat", "--x"}), {}},
        {args({"--plan-test", "--a", "--b"}), {}},
        {args({"--bench", "--benhc"}), {"quodlin: unknown option --benhc (quodlin --help lists them); ignored"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandLine::notes(c.arguments), c.notes) << c.arguments.join(' ').toStdString();
}
