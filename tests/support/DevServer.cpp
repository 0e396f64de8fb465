/*
 * Starts the server program and learns its port from the line it prints once it serves. The port
 * doubles as the sign of success: it stays 0 when the start fails or the line never comes, and
 * stop() sets it back to 0.
 */
#include "support/DevServer.h"

#include "support/Spin.h"

#include <QCoreApplication>
#include <QRegularExpression>

DevServer::DevServer(const QString &data, const QStringList &options, int port)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(program(), QStringList{"--port", QString::number(port), "--data", data} + options);
    if (!m_process->waitForStarted(10000)) {
        m_output = "[" + program().toUtf8() + " did not start]\n";
        return;
    }
    // The first run generates the sample catalogue before it serves.
    static const QRegularExpression serving(QStringLiteral("serving http://127\\.0\\.0\\.1:(\\d+)/"));
    // The whole output is matched again on every turn, since the line may arrive in pieces. A
    // process that exits ends the wait at once instead of using up the two minutes.
    spinUntil([&] {
        m_output += m_process->readAllStandardOutput();
        return serving.match(QString::fromUtf8(m_output)).hasMatch() || m_process->state() == QProcess::NotRunning;
    }, 120000);
    if (const auto match = serving.match(QString::fromUtf8(m_output)); match.hasMatch())
        m_port = match.captured(1).toInt();
}

DevServer::~DevServer()
{
    stop();
}

QString DevServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void DevServer::stop()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
    m_port = 0;
}

QString DevServer::program()
{
    const QString set = qEnvironmentVariable("QUODLIN_DEVSERVER");
    return set.isEmpty() ? QCoreApplication::applicationDirPath() + "/../tools/devserver/quodlin-devserver" : set;
}
