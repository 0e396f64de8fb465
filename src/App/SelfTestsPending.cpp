/*
 * Five self-tests that do no work: each prints "not built" and ends with status 1, so a script
 * cannot take them for a pass.
 */
#include "App/SelfTests.h"

#include "App/ModeOutput.h"

namespace {

void notBuilt()
{
    ModeOutput::print(QStringLiteral("not built"));
    ModeOutput::end(1);
}

}

void SelfTests::captionTest(AppDelegate &, const QStringList &) { notBuilt(); }
void SelfTests::pbDump(AppDelegate &, const QStringList &) { notBuilt(); }
void SelfTests::mineTest(AppDelegate &, const QStringList &) { notBuilt(); }
void SelfTests::importTest(AppDelegate &, const QStringList &) { notBuilt(); }
void SelfTests::pagingTest(AppDelegate &, const QStringList &) { notBuilt(); }
