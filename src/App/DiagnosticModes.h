#pragma once
#include <QStringList>

class AppDelegate;

// The render modes and the benchmarks of the command line. Each ends the
// process itself through ModeOutput::end().
namespace DiagnosticModes {

void renderCaption(AppDelegate &app, const QStringList &words);
void renderMine(AppDelegate &app, const QStringList &words);
void renderBlur(AppDelegate &app, const QStringList &words);
void renderTour(AppDelegate &app, const QStringList &words);
void bench(AppDelegate &app, const QStringList &words);
void benchPrefetch(AppDelegate &app, const QStringList &words);

}
