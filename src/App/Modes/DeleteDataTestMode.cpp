/*
 * Asks for the deletion of the cloud data and prints the outcome as one line. The status is 0 for
 * each of the three outcomes, so a script has to read that line to tell them apart.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "Data/UserCollections.h"

void Modes::deleteDataTest(AppDelegate &, const QStringList &)
{
    using Kind = UserCollections::DeleteOutcome::Kind;
    const UserCollections::DeleteOutcome outcome = UserCollections::deleteCloudData();
    QString text;
    switch (outcome.kind) {
    case Kind::deleted:
        text = QStringLiteral("deleted");
        break;
    case Kind::pending:
        text = QStringLiteral("pending");
        break;
    case Kind::failed:
        text = QStringLiteral("failed(\"") + outcome.message + QStringLiteral("\")");
        break;
    }
    ModeOutput::print(QStringLiteral("outcome: ") + text);
    ModeOutput::end(0);
}
