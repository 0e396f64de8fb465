/*
 * Supplies fonts from the application's font and colours from a widget's palette. Primary is the
 * palette's text colour, and the secondary and quaternary shades are that colour at lower opacity.
 * Palette colours are read afresh on each call, while the animation switch is one flag for the
 * whole process.
 */
#include "UI/Kit/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

bool animationsOn = true;

// Without a widget, the application's palette stands in.
QPalette paletteOf(const QWidget *widget) { return widget ? widget->palette() : QApplication::palette(); }

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

}

namespace Theme {

QFont font(double points, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // 12 layout points become 9 typographic ones, which at 96 DPI are 12 pixels.
    f.setPointSizeF(points * 0.75);
    f.setWeight(weight);
    return f;
}

QFont font(TextStyle style)
{
    switch (style) {
    case TextStyle::caption:
    case TextStyle::caption2: return font(10);
    case TextStyle::callout: return font(12);
    case TextStyle::headline: return font(13, QFont::DemiBold);
    case TextStyle::body: return font(13);
    case TextStyle::title2: return font(17);
    case TextStyle::title3: return font(15);
    }
    // Reached only by a value outside the enum; it gets the body size.
    return font(13);
}

QColor primary(const QWidget *widget) { return paletteOf(widget).color(QPalette::WindowText); }
QColor secondary(const QWidget *widget) { return withAlpha(primary(widget), 0.55); }
QColor accent(const QWidget *widget) { return paletteOf(widget).color(QPalette::Highlight); }
QColor quaternary(const QWidget *widget) { return withAlpha(primary(widget), 0.10); }
QColor faded(QColor color, double opacity)
{
    // Multiplies the alpha, where withAlpha replaces it: a colour at 0.55 faded by 0.45 ends at
    // about 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
QColor orange() { return QColor(255, 149, 0); }
QColor green() { return QColor(52, 199, 89); }
QColor yellow() { return QColor(255, 204, 0); }

bool animations() { return animationsOn; }
void setAnimations(bool on) { animationsOn = on; }

}
