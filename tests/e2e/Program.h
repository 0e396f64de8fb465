#pragma once
// The real program and the development server as child processes of an
// end-to-end test, and what the program writes to its event log.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/DevServer.h"

#include <memory>

namespace E2e {

// The development catalogue server, serving the sample catalogue from a data
// folder kept across runs (E2E_DEVSERVER_DATA).
class DevServer : public ::DevServer
{
public:
    explicit DevServer(int port = 0, const QStringList &options = {}) : ::DevServer(dataDir(), options, port) {}
    static QString dataDir();
};

// A picker panel of that process is on screen (Program::panelVisible).
bool panelVisible(qint64 pid);

// The program against a catalogue server, sharing this test's HOME and XDG
// folders (so Metrics::url() and Defaults::standard() are its files too).
class Program
{
public:
    explicit Program(const QString &serverURL, const QStringList &args = {});
    ~Program();
    QProcess &process() { return *m_process; }
    // SIGTERM, then the exit; true for a clean exit with status 0, else
    // errors() ends with how it ended.
    bool quit();
    // What the program wrote to stderr so far.
    QByteArray errors();
    // The picker panel is on screen: a window of this process that the window
    // manager manages, mapped, and at least the panel's smallest size.
    bool panelVisible() const { return E2e::panelVisible(m_process->processId()); }

    static QString path();
    static QString socketPath();

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_errors;
};


}
