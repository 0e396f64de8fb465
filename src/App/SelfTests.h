#pragma once
#include <QStringList>

class AppDelegate;

// The self-tests and diagnostics of the command line, one file each. All but
// the caption test end the process through ModeOutput::end().
namespace SelfTests {

void captionTest(AppDelegate &app, const QStringList &words);
void searchCollections(AppDelegate &app, const QStringList &words);
void pbDump(AppDelegate &app, const QStringList &words);
void mineTest(AppDelegate &app, const QStringList &words);
void deleteDataTest(AppDelegate &app, const QStringList &words);
void planTest(AppDelegate &app, const QStringList &words);
void importTest(AppDelegate &app, const QStringList &words);
void usageTest(AppDelegate &app, const QStringList &words);
void gateTest(AppDelegate &app, const QStringList &words);
void printConfig(AppDelegate &app, const QStringList &words);
void remoteTest(AppDelegate &app, const QStringList &words);
void pagingTest(AppDelegate &app, const QStringList &words);

}
