#pragma once
#include <QString>
#include <functional>

// The system log: stderr and syslog(3). Tests capture the lines.
namespace SystemLog {
void line(const QString &text);
// Replaces the sink (tests); an empty function restores the real one.
void setCapture(std::function<void(const QString &)> sink);
}
