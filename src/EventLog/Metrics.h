#pragma once
#include <QJsonObject>
#include <QString>

class SerialQueue;

// The diagnostic event log: one JSON object per line, appended to
// spike.jsonl in the logs folder. Logging never fails or blocks the caller.
namespace Metrics {

// Adds "event" (the name) and "t" (the UTC time of writing, whole seconds)
// to the flat fields and appends the line on the "metrics" queue. Callable
// from any thread; lines appear in call order. Failures lose the event.
void log(const QString &name, const QJsonObject &fields = {});

// For the end of the program: writes what was logged before and drops what
// is logged after, so the queue's thread is idle while the process exits.
void finish();

// The log file.
QString url();

// The queue that owns the file (tests wait on it with sync).
SerialQueue &queue();

// The line written for an object: compact, keys sorted, "/" escaped, ending
// in a line feed; empty when the object cannot be written (a non-finite number).
QByteArray line(const QJsonObject &object);

}
