#pragma once
#include <QString>
#include <QStringList>

// How the command-line modes speak: one write per message to standard
// output, lists in bracket notation, and the process's end with its status.
namespace ModeOutput {

void print(const QString &message);
// ["a", "b"]; an empty list is [].
QString list(const QStringList &items);
QString boolean(bool value);
// Ends the process with the status once control is back in the event loop:
// 0 ran to its end, 1 a fatal message or a failed check.
void end(int status);
// A render mode's output that could not be written: said, and the end with 1.
void cannotWrite(const QString &path);

}
