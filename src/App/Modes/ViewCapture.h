#pragma once
#include <QString>

class QWidget;

// The render modes' capture: what the view draws of its bounds, laid out and
// painted off screen, as a PNG file.
namespace ViewCapture {

// False when nothing could be drawn, encoded or written.
bool writePNG(QWidget &view, const QString &path);

}
