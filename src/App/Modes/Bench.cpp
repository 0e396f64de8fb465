/*
 * Turns measured times and their ratios into short text.
 */
#include "App/Modes/Bench.h"

#include "Platform/Elapsed.h"

QString Bench::ms(double milliseconds)
{
    // Rounded to tenths first, so one digit is the shortest form.
    return QString::number(Elapsed::roundedMs(milliseconds), 'f', 1);
}

QString Bench::duration(double milliseconds)
{
    // The rounded value decides, so 0.97 reads "1.0 ms" and not "970.0 µs".
    if (Elapsed::roundedMs(milliseconds) >= 1.0)
        return ms(milliseconds) + QStringLiteral(" ms");
    return QString::number(Elapsed::roundedMs(milliseconds * 1000), 'f', 1) + QStringLiteral(" µs");
}

QString Bench::ratio(double ours, double peer)
{
    // The 'g' format drops trailing zeros: 6 against 4 gives "1.5x".
    return peer > 0 ? QString::number(ours / peer, 'g', 3) + QLatin1Char('x') : QStringLiteral("-");
}
