/*
 * Runs the program under test as a child process, ends it, and asks the X server whether a process
 * has its panel on screen. The constructor launches it with the catalogue address in its
 * environment, quit() ends it politely and judges the exit, and the destructor kills whatever is
 * left. Both quit() and errors() add to m_errors, which keeps the collected stderr. The window
 * check needs only a process id, so a test can also ask about a process it started itself.
 */
#include "Program.h"

#include "EventLog/Metrics.h"
#include "Desktop.h"
#include "support/Files.h"
#include "support/Spin.h"

#include <QDir>
#include <QJsonDocument>

#include "Desktop/X11/Connection.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

QString E2e::DevServer::dataDir()
{
    return qEnvironmentVariable("E2E_DEVSERVER_DATA");
}

E2e::Program::Program(const QString &serverURL, const QStringList &args)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MEME_SERVER", serverURL);
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(path(), args);
    m_process->waitForStarted(10000);
}

E2e::Program::~Program()
{
    // A failed ASSERT returns from a test early, and this keeps the child from outliving it. After
    // a successful quit() there is nothing left to kill.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished();
    }
}

bool E2e::Program::quit()
{
    m_process->terminate();
    if (!spinUntil([&] { return m_process->state() == QProcess::NotRunning; }, 10000)) {
        m_errors += "[still running 10 s after SIGTERM]\n";
        return false;
    }
    if (m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0)
        return true;
    // Called for its effect: it moves pending stderr into m_errors, so the note on the exit comes
    // after it.
    errors();
    m_errors += m_process->exitStatus() == QProcess::CrashExit
        ? QByteArray("[crashed]\n")
        : "[exit status " + QByteArray::number(m_process->exitCode()) + "]\n";
    return false;
}

QByteArray E2e::Program::errors()
{
    // QProcess hands out each byte once, so the text is accumulated and a repeated call still
    // returns all of it.
    m_errors += m_process->readAllStandardError();
    return m_errors;
}

QString E2e::Program::path()
{
    return qEnvironmentVariable("QUODLIN_PROGRAM");
}

QString E2e::Program::socketPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/Quodlin/instance");
}

namespace {

std::optional<std::uint32_t> cardinal(const X11::Connection &x, std::uint32_t window, const char *name)
{
    auto cookie = xcb_get_property(x.xcb, 0, window, X11::atom(name), XCB_ATOM_CARDINAL, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(x.xcb, cookie, nullptr);
    std::optional<std::uint32_t> value;
    // A missing property, or one of another type, comes back with no value bytes and yields
    // nullopt.
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

}

bool E2e::panelVisible(qint64 pid)
{
    const auto x = X11::connection();
    if (!x)
        return false;
    auto cookie = xcb_get_property(x->xcb, 0, x->root, X11::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW,
                                   0, 1024);
    xcb_get_property_reply_t *list = xcb_get_property_reply(x->xcb, cookie, nullptr);
    if (!list)
        return false;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
    const int count = xcb_get_property_value_length(list) / 4;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        // An empty optional never equals a number, so windows without a process id are skipped.
        if (cardinal(*x, windows[i], "_NET_WM_PID") != std::uint32_t(pid))
            continue;
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            x->xcb, xcb_get_window_attributes(x->xcb, windows[i]), nullptr);
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(x->xcb, xcb_get_geometry(x->xcb, windows[i]), nullptr);
        // Either reply is null if the window went away after the list was read.
        found = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= 500;
        std::free(attributes);
        std::free(geometry);
    }
    std::free(list);
    return found;
}
