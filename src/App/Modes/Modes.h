#pragma once
#include <QStringList>

class AppDelegate;

// The command-line modes, one file each, dispatched by CommandLine: the
// self-tests, the diagnostics, the renders and the benchmarks. Each ends the
// process through ModeOutput::end(); all but the caption test take over the
// start, which runs beside the normal one.
namespace Modes {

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

void renderCaption(AppDelegate &app, const QStringList &words);
void renderMine(AppDelegate &app, const QStringList &words);
void renderBlur(AppDelegate &app, const QStringList &words);
void renderTour(AppDelegate &app, const QStringList &words);
void bench(AppDelegate &app, const QStringList &words);
void benchPrefetch(AppDelegate &app, const QStringList &words);

}
