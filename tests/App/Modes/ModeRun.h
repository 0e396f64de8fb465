#pragma once
// The real program started in one command-line mode, in this test's private
// HOME and XDG folders, and what it printed.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>

struct ModeRun
{
    int status = -1;
    QStringList lines; // standard output, one message line each
    QString output;
    QString errors; // standard error, also passed on to this test's

    bool has(const QString &line) const { return lines.contains(line); }

    // env: variables set (a null value removes one) for this run only.
    static ModeRun start(const QStringList &args, const QList<QPair<QString, QString>> &env = {},
                         const QString &workingDirectory = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : env) {
            if (value.isNull())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(QStringLiteral(QUODLIN_PROGRAM_PATH), args);
        ModeRun run;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        const QByteArray errors = process.readAllStandardError();
        std::fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
        run.errors = QString::fromUtf8(errors);
        run.lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (process.exitStatus() == QProcess::NormalExit)
            run.status = process.exitCode();
        return run;
    }
};
