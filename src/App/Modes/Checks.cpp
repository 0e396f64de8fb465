/*
 * Prints a line for each check as it is made and counts the failures, which finish() turns into
 * the summary and the exit status, so finish() comes last.
 */
#include "App/Modes/Checks.h"

#include "App/Modes/ModeOutput.h"

void Checks::check(bool outcome, const QString &name)
{
    if (!outcome)
        ++m_failures;
    if (m_form == Form::A)
        ModeOutput::print((outcome ? QStringLiteral("PASS ") : QStringLiteral("FAIL ")) + name);
    else
        ModeOutput::print((outcome ? QStringLiteral("ok   ") : QStringLiteral("FAIL ")) + QLatin1Char(' ') + name);
}

void Checks::finish()
{
    ModeOutput::print(m_failures == 0 ? QStringLiteral("ALL PASS") : QString::number(m_failures) + QStringLiteral(" FAILED"));
    ModeOutput::end(m_failures == 0 ? 0 : 1);
}
