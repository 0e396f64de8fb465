/*
 * Runs a usage file through loading, six picks and a clearing of its history, and prints the state
 * after each stage. It works on the very file named by the first word, so the history there is
 * cleared too.
 */
#include "App/Modes/Modes.h"

#include "App/Modes/ModeOutput.h"
#include "App/Modes/RunLoop.h"
#include "Data/UserData.h"

#include <QFileInfo>

void Modes::usageTest(AppDelegate &, const QStringList &words)
{
    UserData data(QFileInfo(words[0]).absoluteFilePath());
    ModeOutput::print(QStringLiteral("loaded: recents ") + QString::number(data.recents().size())
                      + QStringLiteral(", most used (>=2): ") + ModeOutput::list(data.mostUsedIDs(2, 50)));
    // Three, two and one picks: on a file without history, a least count of 2 tells the first two
    // ids from m_00003, and a least count of 1 takes in all three.
    for (const char *id : {"m_00001", "m_00001", "m_00001", "m_00002", "m_00002", "m_00003"})
        data.recordPick(QLatin1String(id), QStringLiteral("test"));
    ModeOutput::print(QStringLiteral("after 6 picks: recents ") + ModeOutput::list(data.recents().mid(0, 4))
                      + QStringLiteral(", most used ") + ModeOutput::list(data.mostUsedIDs(2, 5))
                      + QStringLiteral(", count>=1 ") + QString::number(data.mostUsedIDs(1, 99).size()));
    data.clearHistory();
    ModeOutput::print(QStringLiteral("after clear: recents ") + QString::number(data.recents().size())
                      + QStringLiteral(", most used ") + QString::number(data.mostUsedIDs(1, 9).size())
                      + QStringLiteral(", favorites kept ") + QString::number(data.favorites().size()));
    // The delayed save is a timer of this thread: the loop runs while it waits.
    RunLoop::runFor(1000);
    // Comes after the wait: ending sooner would leave the delayed save undone.
    ModeOutput::end(0);
}
