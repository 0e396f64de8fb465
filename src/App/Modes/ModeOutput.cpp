/*
 * Writes text to standard output for the modes and sets the exit status of the event loop.
 */
#include "App/Modes/ModeOutput.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

void ModeOutput::print(const QString &message)
{
    // Unbuffered: each message is one write, in order with anything else
    // that reaches the same output.
    QFile out;
    // Borrows the process's own descriptor: DontCloseHandle leaves standard output open when this
    // QFile goes, so the next message can be written. If opening fails, the message is dropped.
    if (out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        out.write((message + QLatin1Char('\n')).toUtf8());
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
    // This call returns, so a mode that ends early must also return by itself.
    QCoreApplication::exit(status);
}

void ModeOutput::cannotWrite(const QString &path)
{
    print(QStringLiteral("render failed: cannot write ") + path);
    end(1);
}
