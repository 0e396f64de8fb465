/*
 * Matches the arguments against one table of modes and returns the calls to make. invocations()
 * does that reading; takesOver(), runsHeadless() and dispatch() work on its list and judge by the
 * last entry, since the search stops at the first mode that takes over. usage() and notes() read
 * the same table, so a new row reaches them too. notes() walks the arguments from left to right
 * instead, to tell a mode's words from options.
 */
#include "App/Modes/CommandLine.h"

#include "App/Modes/Modes.h"

#include "Platform/Info.h"

#include <algorithm>
#include <array>

namespace {

// Words beyond the fixed ones: none, one more when given, or every one left.
enum class Extra { none, optionalOne, rest };

// A row's words is the number the flag cannot do without; extra says what it may take beyond them.
struct Entry
{
    const char *flag;
    int words;
    Extra extra;
    bool takesOver;
    bool headless; // needs no display: any platform will do
    CommandLine::Run run;
    const char *usage; // its words, for the usage text
};

// In the order the flags are tested: the first that applies wins, whatever
// the order on the command line.
const std::array<Entry, 18> kTable = {{
    {"--bench", 0, Extra::none, true, true, &Modes::bench, ""},
    {"--caption-test", 0, Extra::none, false, false, &Modes::captionTest, ""},
    {"--render-caption", 4, Extra::none, true, true, &Modes::renderCaption, "IMAGE OUTPUT TOP BOTTOM"},
    {"--search-collections", 2, Extra::optionalOne, true, true, &Modes::searchCollections, "FOLDER QUERY [COLLECTION]"},
    {"--render-mine", 2, Extra::none, true, true, &Modes::renderMine, "IMAGE OUTPUT"},
    {"--pb-dump", 0, Extra::none, true, false, &Modes::pbDump, ""},
    {"--mine-test", 2, Extra::none, true, true, &Modes::mineTest, "IMAGE FOLDER"},
    {"--delete-data-test", 0, Extra::none, true, true, &Modes::deleteDataTest, ""},
    {"--plan-test", 0, Extra::rest, true, true, &Modes::planTest, "[PATH...]"},
    {"--import-test", 3, Extra::rest, true, true, &Modes::importTest, "FOLDER NAME ROOT [QUERY...]"},
    {"--render-blur", 3, Extra::none, true, true, &Modes::renderBlur, "CATALOGUE FOLDER COUNT"},
    {"--usage-test", 1, Extra::none, true, true, &Modes::usageTest, "FILE"},
    {"--render-tour", 1, Extra::none, true, true, &Modes::renderTour, "FOLDER"},
    {"--gate-test", 0, Extra::none, true, true, &Modes::gateTest, ""},
    {"--print-config", 0, Extra::none, true, true, &Modes::printConfig, ""},
    {"--remote-test", 1, Extra::none, true, true, &Modes::remoteTest, "QUERY"},
    {"--paging-test", 0, Extra::none, true, true, &Modes::pagingTest, ""},
    {"--bench-prefetch", 0, Extra::none, true, true, &Modes::benchPrefetch, ""},
}};

// The start's own options, besides the modes.
const char *const kStartFlags[] = {"--show", "--onboarding", "--help", "--version"};
// Kept apart from kStartFlags because a word follows it, which notes() has to skip.
const QLatin1String kQuery("--query");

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
        // Given only "--mine-test a.png", the list has 3 entries with the program, and 2 + 2 is
        // more, so this row is passed over and a later one may still apply.
        if (first + entry.words > arguments.size())
            continue; // too few words: as if the flag were absent
        qsizetype count = entry.words;
        // The further word is taken as it stands, even if it begins with two dashes. With
        // "--search-collections F Q C" first is 2 and the size 5, so count goes from 2 to 3.
        if (entry.extra == Extra::optionalOne && first + count < arguments.size())
            ++count;
        else if (entry.extra == Extra::rest)
            count = arguments.size() - first;
        found.append({QLatin1String(entry.flag), arguments.mid(first, count), entry.run, entry.takesOver, entry.headless});
        // A mode that runs beside the start does not end the search: --caption-test with
        // --gate-test yields both, in table order.
        if (entry.takesOver)
            break;
    }
    return found;
}

bool CommandLine::takesOver(const QList<Invocation> &invocations)
{
    return !invocations.isEmpty() && invocations.last().takesOver;
}

bool CommandLine::runsHeadless(const QList<Invocation> &invocations)
{
    return takesOver(invocations) && invocations.last().headless;
}

bool CommandLine::dispatch(AppDelegate &app, const QList<Invocation> &invocations)
{
    // Each list holds at least as many words as its row demands, so a mode may index that far
    // without a check of its own.
    for (const Invocation &invocation : invocations)
        invocation.run(app, invocation.words);
    return takesOver(invocations);
}

std::optional<QString> CommandLine::answer(const QStringList &arguments)
{
    // Found anywhere after the program's path, even among a mode's words; --help wins when both
    // are given.
    if (arguments.indexOf(QLatin1String("--help"), 1) >= 0)
        return usage();
    if (arguments.indexOf(QLatin1String("--version"), 1) >= 0)
        return QStringLiteral("Gorvane ") + Info::value(QStringLiteral("CFBundleShortVersionString")).toString();
    return std::nullopt;
}

QString CommandLine::usage()
{
    QString text = QStringLiteral(
        "Usage: quodlin [--show [--query TEXT]] [--onboarding]\n"
        "       quodlin MODE [WORDS]\n"
        "\n"
        "Starts Gorvane in the system tray, or brings the running one forward.\n"
        "  --show          open the panel\n"
        "  --query TEXT    with --show: search for TEXT\n"
        "  --onboarding    open the welcome window\n"
        "  --help          print this text\n"
        "  --version       print the version\n"
        "\n"
        "Modes, for developers: each runs instead of the start (--caption-test beside it)\n"
        "and ends with 0 when it ran to its end, 1 on a failure:\n");
    for (const Entry &entry : kTable) {
        text += QStringLiteral("  ") + QLatin1String(entry.flag);
        // An empty usage string marks a mode without words, which gets no trailing blank.
        if (*entry.usage)
            text += QLatin1Char(' ') + QLatin1String(entry.usage);
        text += QLatin1Char('\n');
    }
    // Each row ended with a line break; the last one is dropped.
    text.chop(1);
    return text;
}

QStringList CommandLine::notes(const QStringList &arguments)
{
    QStringList found;
    // Goes by position, so that a word which belongs to a mode is skipped even if it looks like an
    // option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const auto entry = std::find_if(kTable.begin(), kTable.end(),
                                        [&](const Entry &e) { return argument == QLatin1String(e.flag); });
        if (entry != kTable.end()) {
            const qsizetype left = arguments.size() - 1 - i;
            if (left < entry->words) {
                found.append(QStringLiteral("quodlin: %1 takes %2 (given %3); ignored")
                                 .arg(argument, QLatin1String(entry->usage), QString::number(left)));
                // Only the flag is passed over. The words after it are looked at in turn and may
                // earn notes of their own.
                continue;
            }
            // This mode takes all that is left, so nothing after it can be unknown.
            if (entry->extra == Extra::rest)
                break;
            // Moves to the mode's last word, and the loop's own step goes past it:
            // --search-collections at 1 with three words after it sets i to 4.
            i += entry->words + (entry->extra == Extra::optionalOne && left > entry->words ? 1 : 0);
        } else if (argument == kQuery) {
            // The search text may begin with two dashes and is still no option.
            ++i;
        } else if (argument.startsWith(QLatin1String("--"))
                   && std::none_of(std::begin(kStartFlags), std::end(kStartFlags),
                                   [&](const char *flag) { return argument == QLatin1String(flag); })) {
            found.append(QStringLiteral("quodlin: unknown option %1 (quodlin --help lists them); ignored").arg(argument));
        }
    }
    return found;
}
