#pragma once
#include <QString>

class QWidget;

// A short message in a small dark rounded window near the bottom of the
// screen under the mouse. It never takes focus and lets clicks through; one is
// on screen at a time, and a new one replaces the old at once. Main thread
// only.
class Toast
{
public:
    Toast() = delete;

    // Fully visible for the given seconds, then fades out over 0.25 s.
    static void show(const QString &text, double seconds);

    // The toast on screen, or null; for tests.
    static QWidget *current();
    static QString currentText();
};
