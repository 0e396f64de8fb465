#include "App/Bench.h"

#include "Platform/Elapsed.h"

QString Bench::ms(double milliseconds)
{
    // Rounded to tenths first, so one digit is the shortest form.
    return QString::number(Elapsed::roundedMs(milliseconds), 'f', 1);
}
