#include "App/DiagnosticModes.h"

#include "App/ModeOutput.h"

namespace {

void notBuilt()
{
    ModeOutput::print(QStringLiteral("not built"));
    ModeOutput::end(1);
}

}

void DiagnosticModes::renderTour(AppDelegate &, const QStringList &) { notBuilt(); }
void DiagnosticModes::bench(AppDelegate &, const QStringList &) { notBuilt(); }
void DiagnosticModes::benchPrefetch(AppDelegate &, const QStringList &) { notBuilt(); }
