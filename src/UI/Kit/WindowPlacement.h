#pragma once

class QWidget;

// How the program's own windows come up.
namespace WindowPlacement {

// Centres the window on the screen under the pointer.
void centre(QWidget *window);

// Fixes the window at that width and at the height its content needs there,
// as it shows now.
void fitHeight(QWidget *window, int width);

// Shows the window above the others, restored when it was minimised, and
// gives it the keyboard.
void front(QWidget *window);

}
