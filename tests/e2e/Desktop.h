#pragma once
// Helpers of the end-to-end tests: the target application, the X tools and
// the clipboard as other programs see it.
#include <QByteArray>
#include <QColor>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace E2e {

// Runs a program to its end while our event loop keeps serving the clipboard
// (the program may be asking us for it).
struct Result
{
    int exitCode = -1;
    QByteArray out;
};
Result run(const QString &program, const QStringList &args, const QByteArray &input = {});

// Waits until openbox manages the screen.
bool waitForWindowManager();

// Waits until active() holds; a window mapped while the window manager
// settles may not get activated, so between waits xdotool runs with these
// arguments to activate it the way a pager would.
bool activateUntil(const QStringList &xdotoolArgs, const std::function<bool()> &active);

// The application the user came from, active with its text field focused (or
// its button, with --button).
class Target
{
public:
    explicit Target(const QStringList &args = {});
    ~Target();
    bool isActive() const;
    qint64 pid() const;
    QString file(const QString &name) const;
    // The bytes of a file the target wrote, once it exists.
    QByteArray waitForFile(const QString &name) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
};

// The clipboard through xclip, as any other client sees it.
void setClipboard(const QString &type, const QByteArray &bytes);
QByteArray clipboard(const QString &type);
QStringList clipboardTargets();

QByteArray pngBytes(int width, int height, QRgb colour);

// xwd to a PNG beside the test's output, for a look at what was on screen.
void screenshot(const QString &name);

}
