/*
 * Puts a fixed table of cases to PickerRules::asksCloud, prints a line for each and ends with 1 if
 * an answer differs from the expected one.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "UI/Model/PickerRules.h"

#include <array>

namespace {

struct Row
{
    bool worker;
    int local;
    const char *query;
    bool expected;
};

// With a worker, the rows expect a request for "cat" at 2 local hits but not at 3, and none for
// "ca"; "  a " shows that blanks do not count towards the length. Without a worker, both rows
// expect one.
const std::array<Row, 9> kRows = {{
    {true, 0, "ca", false},
    {true, 0, "cat", true},
    {true, 2, "cat", true},
    {true, 3, "cat", false},
    {true, 40, "monday", false},
    {true, 1, "  a ", false},
    {true, 0, "", false},
    {false, 50, "cat", true},
    {false, 0, "a", true},
}};

}

void Modes::gateTest(AppDelegate &, const QStringList &)
{
    bool failed = false;
    for (const Row &row : kRows) {
        const QString query = QString::fromUtf8(row.query);
        const bool asks = PickerRules::asksCloud(row.worker, row.local, query);
        // An earlier miss is kept, so the whole table is printed before the status is given.
        failed |= asks != row.expected;
        ModeOutput::print((asks == row.expected ? QStringLiteral("ok  ") : QStringLiteral("FAIL"))
                          + QStringLiteral(" worker=") + ModeOutput::boolean(row.worker) + QStringLiteral(" local=")
                          + QString::number(row.local) + QStringLiteral(" query=\"") + query
                          + QStringLiteral("\" -> ask cloud: ") + ModeOutput::boolean(asks));
    }
    ModeOutput::end(failed ? 1 : 0);
}
