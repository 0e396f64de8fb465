// The program's entry: one running program per user, then the start-up.
#include "App/AppDelegate.h"
#include "App/AppIdentity.h"
#include "App/Modes/CommandLine.h"
#include "App/Modes/ModeOutput.h"
#include "App/SingleInstance.h"
#include "EventLog/Metrics.h"
#include "Desktop/DisplayCheck.h"
#include "Platform/Dispatch.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

namespace {

constexpr int kBackgroundWaitMs = 2000;
// How long a start waits for another that holds the lock: one starting at
// the same moment, or one on its way out (its background work, at most
// kBackgroundWaitMs, and its exit).
constexpr int kClaimWaitMs = 10000;

int gSignalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the socket is removed on the way out.
void quitOnSignals(QObject *context)
{
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        while (::read(gSignalPipe[0], &byte, 1) > 0) {
        }
        // exit(), not quit(): quit() asks each window to close first, and
        // the welcome window refuses, which would keep the program running.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}

int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // A fixed threshold: glibc's moving one rises after the first large free,
    // and catalogue buffers, bodies and decoded images then land in the heaps
    // of the worker threads and are kept there. (Fewer arenas would keep less
    // still, but the workers that check a catalogue's rows then wait on each
    // other: start-up at 100,000 records went from 0.3 s to 0.8 s.)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Qt takes its own options out of argv: keep the command line as given.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    if (const std::optional<QString> answer = CommandLine::answer(arguments)) {
        ModeOutput::print(*answer);
        return 0;
    }
    const QList<CommandLine::Invocation> modes = CommandLine::invocations(arguments);
    // Qt aborts where it cannot open its display: a diagnostic that needs
    // none runs off screen, anything else says why it cannot start.
    const std::optional<QString> noDisplay = DisplayCheck::problem(arguments);
    if (CommandLine::runsHeadless(modes)) {
        if (noDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (noDisplay) {
        std::fprintf(stderr, "quodlin: cannot start: %s\n", qPrintable(*noDisplay));
        return 1;
    }
    QApplication app(argc, argv);
    AppIdentity::apply();
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own options are gone from its list.
    for (const QString &note : CommandLine::notes(QCoreApplication::arguments()))
        std::fprintf(stderr, "%s\n", qPrintable(note));

    // A command-line mode runs beside a running program, never through it; a
    // self-test of the normal start cannot.
    SingleInstance instance;
    if (!CommandLine::takesOver(modes)) {
        const QString socket = SingleInstance::socketPath();
        if (!modes.isEmpty()) {
            if (SingleInstance::isRunning(socket) || instance.listen(socket) == SingleInstance::Claim::taken) {
                ModeOutput::print(modes.first().flag.mid(2)
                                  + QStringLiteral(": cannot run beside the running program; quit it first"));
                return 1;
            }
        } else {
            switch (instance.claim(StartOptions::fromArguments(arguments).message(), socket, kClaimWaitMs)) {
            case SingleInstance::Claim::told:
                return 0;
            case SingleInstance::Claim::taken:
                std::fprintf(stderr, "quodlin: another start holds %s.lock and does not answer\n", qPrintable(socket));
                return 1;
            case SingleInstance::Claim::listening:
            case SingleInstance::Claim::failed: // logged; this start runs without the guard
                break;
            }
        }
    }
    quitOnSignals(&app);

    int status = 0;
    {
        AppDelegate delegate(arguments);
        QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
        QMetaObject::invokeMethod(&delegate, [&delegate, &modes] {
            if (!CommandLine::dispatch(delegate, modes))
                delegate.applicationDidFinishLaunching();
        }, Qt::QueuedConnection);
        status = app.exec();
        instance.stopListening();
    }
    // The process's exit takes down Qt's state and ours while the background
    // threads live on: first let them go quiet. A task still running after the
    // wait (a long import) is left to the exit.
    Dispatch::finish(kBackgroundWaitMs);
    Metrics::finish();
    return status;
}
