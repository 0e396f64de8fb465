#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// The small floating window that tells the user what pasting for them needs,
// and turns into a confirmation that closes itself once it is there. One
// guide at most; GUI thread only.
namespace AccessibilityGuide {

// The guide, unless pasting works already or the guide was asked for in the
// last seven days.
void showIfDue();
// The guide now (a second call fronts the open one), unless pasting works
// already. Remembers when it was asked for, for showIfDue().
void show();

// The open guide, or null.
QWidget *window();

// Why Enter may only copy, as the guide and the welcome window say it.
QString withoutItText();

// What the guide reads of the world and how fast it moves; tests make them
// their own.
struct Seams
{
    std::function<bool()> trusted;
    std::function<QDateTime()> now;
    int pollMs = 1000;  // the trust check while open
    int flipMs = 2200;  // the demonstration switch
    int closeMs = 1600; // the confirmation, before it closes
};
Seams &seams();

}
