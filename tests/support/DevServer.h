#pragma once
// The development catalogue server as a child process of a test.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class DevServer
{
public:
    // data: the folder it serves, generating the sample catalogue there on a
    // first run. options: more of its options (--count, --latency, ...).
    // port 0: any free port, read back from the line it prints when serving.
    explicit DevServer(const QString &data, const QStringList &options = {}, int port = 0);
    ~DevServer();
    bool isServing() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url() const;
    // What it printed before serving, for a failure's message.
    QByteArray output() const { return m_output; }
    void stop();

    // QUODLIN_DEVSERVER, else the one built beside the test binaries.
    static QString program();

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    int m_port = 0;
};
