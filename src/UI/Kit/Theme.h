#pragma once
#include <QColor>
#include <QFont>

class QWidget;

// The picker's look in one place: fonts by size and text style, colours by
// meaning, taken from the widget's palette so a dark desktop stays readable.
// Sizes are the layout's points, which are device-independent pixels.
namespace Theme {

enum class TextStyle { caption, caption2, callout, headline, body, title2, title3 };

// The system font at a size in layout points and a weight. A font of n such
// points is n x 0.75 typographic points, so a session with a larger font DPI
// gets the larger text its user asked for.
QFont font(double points, QFont::Weight weight = QFont::Normal);
QFont font(TextStyle style);

QColor primary(const QWidget *widget);
QColor secondary(const QWidget *widget);
QColor accent(const QWidget *widget);
// The faint fill behind tiles.
QColor quaternary(const QWidget *widget);
// The colour at a fraction of its opacity, as "the accent colour at 25 %".
QColor faded(QColor color, double opacity);
QColor orange();
QColor green();
QColor yellow();

// Tests turn animations off so a spinner never needs a timer to settle.
bool animations();
void setAnimations(bool on);

}
