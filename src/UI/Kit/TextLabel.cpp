/*
 * Makes a plain-text QLabel with a given font, owned by its parent if it has one.
 */
#include "UI/Kit/TextLabel.h"

#include <QLabel>
#include <QPalette>

QLabel *textLabel(QWidget *parent, const QString &text, const QFont &font, std::optional<QColor> color)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (color) {
        // Changes a copy of the palette in one role; without a colour the label keeps its
        // inherited one.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}
