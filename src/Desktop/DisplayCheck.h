#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// Whether Qt will be able to open its display, asked before the application
// exists: Qt ends the process with an abort when it cannot.
namespace DisplayCheck {

// Nothing when it can, or when Qt is told to run where we cannot look (a
// platform other than X11, chosen in the environment or on the command line);
// else why not, in a few words.
std::optional<QString> problem(const QStringList &arguments);

}
