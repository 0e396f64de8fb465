/*
 * Matches the arguments against one table and runs what they start. invocations() alone makes the
 * decision; the other three methods call it afresh, so they agree as long as they get the same
 * arguments. Its list stops at the first entry that takes over, so only the last element can be
 * one, and that is why the others look at last().
 */
#include "App/CommandLine.h"

#include "App/DiagnosticModes.h"
#include "App/SelfTests.h"

#include <array>

namespace {

// Words beyond the fixed ones: none, one more when given, or every one left.
enum class Extra { none, optionalOne, rest };

// One row of the table: how to recognise a mode, how many words it gets, and how it relates to the
// normal start.
struct Entry
{
    const char *flag;
    // The least number of words the flag needs; extra can only add to it.
    int words;
    Extra extra;
    // When false, the normal start still follows and the search through the table goes on.
    bool takesOver;
    bool headless; // needs no display: any platform will do
    CommandLine::Run run;
};

// In the order the flags are tested: the first that applies wins, whatever
// the order on the command line.
const std::array<Entry, 18> kTable = {{
    {"--bench", 0, Extra::none, true, true, &DiagnosticModes::bench},
    {"--caption-test", 0, Extra::none, false, false, &SelfTests::captionTest},
    {"--render-caption", 4, Extra::none, true, true, &DiagnosticModes::renderCaption},
    {"--search-collections", 2, Extra::optionalOne, true, true, &SelfTests::searchCollections},
    {"--render-mine", 2, Extra::none, true, true, &DiagnosticModes::renderMine},
    {"--pb-dump", 0, Extra::none, true, false, &SelfTests::pbDump},
    {"--mine-test", 2, Extra::none, true, true, &SelfTests::mineTest},
    {"--delete-data-test", 0, Extra::none, true, true, &SelfTests::deleteDataTest},
    {"--plan-test", 0, Extra::rest, true, true, &SelfTests::planTest},
    {"--import-test", 3, Extra::rest, true, true, &SelfTests::importTest},
    {"--render-blur", 3, Extra::none, true, true, &DiagnosticModes::renderBlur},
    {"--usage-test", 1, Extra::none, true, true, &SelfTests::usageTest},
    {"--render-tour", 1, Extra::none, true, true, &DiagnosticModes::renderTour},
    {"--gate-test", 0, Extra::none, true, true, &SelfTests::gateTest},
    {"--print-config", 0, Extra::none, true, true, &SelfTests::printConfig},
    {"--remote-test", 1, Extra::none, true, true, &SelfTests::remoteTest},
    {"--paging-test", 0, Extra::none, true, true, &SelfTests::pagingTest},
    {"--bench-prefetch", 0, Extra::none, true, true, &DiagnosticModes::benchPrefetch},
}};

}

QList<CommandLine::Invocation> CommandLine::invocations(const QStringList &arguments)
{
    QList<Invocation> found;
    for (const Entry &entry : kTable) {
        // Whole arguments only, case-sensitive; the program's path is no flag.
        const qsizetype at = arguments.indexOf(QLatin1String(entry.flag), 1);
        if (at < 0)
            continue;
        const qsizetype first = at + 1;
        // With the program and "--usage-test" alone, first is 2 and 2 + 1 exceeds the size of 2,
        // so the entry is skipped and later ones still get their chance.
        if (first + entry.words > arguments.size())
            continue; // too few words: as if the flag were absent
        // For the program, "--import-test" and a b c d, the size is 6 and first is 2, so rest
        // passes all four words. "--search-collections" with the same four passes a b c and
        // ignores d. Words that look like flags are taken like any others.
        qsizetype count = entry.words;
        if (entry.extra == Extra::optionalOne && first + count < arguments.size())
            ++count;
        else if (entry.extra == Extra::rest)
            count = arguments.size() - first;
        found.append({QLatin1String(entry.flag), arguments.mid(first, count), entry.run, entry.takesOver, entry.headless});
        if (entry.takesOver)
            break;
    }
    return found;
}

bool CommandLine::takesOver(const QStringList &arguments)
{
    const QList<Invocation> found = invocations(arguments);
    // The empty test has to come first, since last() needs at least one element.
    return !found.isEmpty() && found.last().takesOver;
}

bool CommandLine::runsHeadless(const QStringList &arguments)
{
    const QList<Invocation> found = invocations(arguments);
    // The headless mark counts only together with takesOver: otherwise the normal start follows,
    // and that needs a display.
    return !found.isEmpty() && found.last().takesOver && found.last().headless;
}

bool CommandLine::dispatch(AppDelegate &app, const QStringList &arguments)
{
    bool tookOver = false;
    // Runs in table order, so the result is that of the last entry. "--caption-test" with
    // "--print-config" starts the caption test first, then prints the configuration and returns
    // true.
    for (const Invocation &invocation : invocations(arguments)) {
        invocation.run(app, invocation.words);
        tookOver = invocation.takesOver;
    }
    return tookOver;
}
