/*
 * Drives outside programs from a test and watches the desktop through them and through X. The
 * clipboard calls, the activation retries and the screenshots go through run(), which turns a
 * failed start or a timeout into exit code -1 with no output. Waiting is mostly done by spinning
 * the event loop, so this process can still answer X requests meanwhile. Target pairs a child
 * process with a temporary folder that the child writes its results into.
 */
#include "Desktop.h"

#include "Desktop/Workspace.h"
#include "Desktop/X11/Connection.h"
#include "support/Spin.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <xcb/xcb.h>

#include <cstdlib>

E2e::Result E2e::run(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return {};
    // Null and empty differ here: an empty but non-null array still closes the channel, so a
    // program reading to end of input can finish.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    spinUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
    // Output gathered before the timeout is dropped, so callers never take a partial result for a
    // whole one.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

bool E2e::waitForWindowManager()
{
    return spinUntil([] {
        const auto x = X11::connection();
        if (!x)
            return false;
        auto cookie = xcb_get_property(x->xcb, 0, x->root, X11::atom("_NET_SUPPORTING_WM_CHECK"),
                                       XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t *reply = xcb_get_property_reply(x->xcb, cookie, nullptr);
        // A missing property still gives a reply, only with length zero, so both are checked.
        const bool managed = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        return managed;
    });
}

E2e::Target::Target(const QStringList &args)
    : m_process(std::make_unique<QProcess>())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The folder comes first because the target reads it as its argument 1.
    m_process->start(qEnvironmentVariable("E2E_TARGET"), QStringList{m_dir.path()} + args);
    m_process->waitForStarted(10000);
    // pid() is read once here, so the process must have started by now.
    activateUntil({"search", "--onlyvisible", "--pid", QString::number(pid()), "windowactivate"},
                  [this] { return isActive(); });
}

bool E2e::activateUntil(const QStringList &xdotoolArgs, const std::function<bool()> &active)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        // Waiting comes before xdotool, so a window that becomes active by itself is left alone.
        // Ten rounds of 2000 ms give about 20 seconds.
        if (spinUntil(active, 2000))
            return true;
        run("xdotool", xdotoolArgs);
    }
    return active();
}

E2e::Target::~Target()
{
    m_process->kill();
    // The process has to be gone before m_dir is destroyed and its folder removed.
    m_process->waitForFinished();
}

bool E2e::Target::isActive() const
{
    const auto front = Workspace::frontmost();
    return front && front->pid == pid();
}

qint64 E2e::Target::pid() const
{
    return m_process->processId();
}

QString E2e::Target::file(const QString &name) const
{
    return m_dir.filePath(name);
}

QByteArray E2e::Target::waitForFile(const QString &name) const
{
    const QString path = file(name);
    // The target commits through QSaveFile, so a file that exists is complete. One left from an
    // earlier paste is returned at once.
    spinUntil([&] { return QFile::exists(path); });
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void E2e::setClipboard(const QString &type, const QByteArray &bytes)
{
    run("xclip", {"-selection", "clipboard", "-t", type, "-i"}, bytes);
    // xclip serves the selection from the background, so its exit alone doesn't show that the type
    // is on offer.
    spinUntil([&] { return clipboardTargets().contains(type); });
}

QByteArray E2e::clipboard(const QString &type)
{
    const Result r = run("xclip", {"-selection", "clipboard", "-t", type, "-o"});
    // Empty bytes can also mean that xclip failed, for instance because the type isn't offered.
    return r.exitCode == 0 ? r.out : QByteArray();
}

QStringList E2e::clipboardTargets()
{
    const QString out = QString::fromUtf8(clipboard("TARGETS"));
    return out.split('\n', Qt::SkipEmptyParts);
}

QByteArray E2e::pngBytes(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void E2e::screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("E2E_SCREENSHOTS");
    // Without E2E_SCREENSHOTS set, this does nothing.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    run("import", {"-window", "root", dir + "/" + name + ".png"});
}
