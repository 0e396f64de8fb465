/*
 * Writes text straight to standard output without a buffer of its own, formats lists and booleans,
 * and asks the event loop to stop.
 */
#include "App/ModeOutput.h"

#include <QCoreApplication>

#include <cerrno>
#include <unistd.h>

void ModeOutput::print(const QString &message)
{
    const QByteArray bytes = (message + QLatin1Char('\n')).toUtf8();
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t n = ::write(STDOUT_FILENO, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= n;
    }
}

QString ModeOutput::list(const QStringList &items)
{
    QStringList quoted;
    quoted.reserve(items.size());
    for (const QString &item : items)
        quoted.append(QLatin1Char('"') + item + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString ModeOutput::boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void ModeOutput::end(int status)
{
    // This only tells the running event loop to return; the caller carries on after it.
    QCoreApplication::exit(status);
}
