#pragma once
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

// A label of the windows' own texts, always plain text: a key label or a
// name read from data never turns into markup.
QLabel *textLabel(QWidget *parent, const QString &text, const QFont &font, std::optional<QColor> color = {});
