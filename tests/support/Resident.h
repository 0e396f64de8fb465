#pragma once
#include <QFile>
#include <QString>

// A process's resident memory in megabytes: now (VmRSS) or its peak so far
// (VmHWM); 0 when it cannot be read.
inline double residentMB(const QString &pid = QStringLiteral("self"), const QByteArray &field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
