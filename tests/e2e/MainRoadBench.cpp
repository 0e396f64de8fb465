// Speed of the main road under Xvfb, with the real program, the development
// server's 10,000-record stress catalogue and the e2e target window. Prints
// p50 and max over the runs; never fails on a number. Run it with
//   sh tests/e2e/run-under-x.sh -- build/tests/e2e/bench_mainroad [runs]
// (E2E_TARGET, QUODLIN_PROGRAM, QUODLIN_DEVSERVER and E2E_DEVSERVER_DATA as
// CTest sets them for the end-to-end tests; the build's paths by default).
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Desktop.h"
#include "Platform/Defaults.h"
#include "Desktop/X11/Connection.h"
#include "Program.h"
#include "support/Events.h"
#include "support/PrivateHome.h"
#include "support/Resident.h"
#include "support/Spin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Keys as a keyboard would type them, without a helper process in the way.
void key(KeySym sym, bool control = false)
{
    const auto x = X11::connection();
    if (!x)
        return;
    const xcb_keycode_t code = XKeysymToKeycode(x->display, sym);
    const xcb_keycode_t ctrl = XKeysymToKeycode(x->display, XK_Control_L);
    if (control)
        xcb_test_fake_input(x->xcb, XCB_KEY_PRESS, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x->xcb, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x->xcb, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (control)
        xcb_test_fake_input(x->xcb, XCB_KEY_RELEASE, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(x->xcb);
}

qsizetype count(const QString &event)
{
    return loggedEvents(event).size();
}

bool waitFor(const QString &event, qsizetype n)
{
    return spinUntil([&] { return count(event) >= n; }, 30000);
}

void setDefault(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

}

int main(int argc, char **argv)
{
    const std::string home = usePrivateHome("quodlin-bench");
    if (home.empty())
        return 2;
    setDefault("E2E_TARGET", QUODLIN_BUILD_DIR "/tests/e2e/e2e_target");
    setDefault("QUODLIN_PROGRAM", QUODLIN_BUILD_DIR "/quodlin");
    setDefault("QUODLIN_DEVSERVER", QUODLIN_BUILD_DIR "/tools/devserver/quodlin-devserver");
    setDefault("E2E_DEVSERVER_DATA", QUODLIN_BUILD_DIR "/e2e-devserver");

    QApplication app(argc, argv);
    const int runs = std::max(20, argc > 1 ? std::atoi(argv[1]) : 20);
    E2e::waitForWindowManager();
    E2e::DevServer server;
    if (!server.isServing()) {
        std::fprintf(stderr, "the development server did not start\n");
        return 1;
    }
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    DebugFlags::setRestoreDelayMs(300);
    DebugFlags::setStressIndex(true);
    E2e::Target target;

    // The first start downloads the stress catalogue and builds its index.
    {
        E2e::Program first(server.url());
        waitFor("index_loaded", 1);
        first.quit();
    }

    QStringList words;
    for (const QJsonValue &record :
         QJsonDocument::fromJson(E2e::run("cat", {QDir(E2e::DevServer::dataDir()).filePath("index.json")}).out).array())
        words.append(record["keywords"].toArray().first().toString().section(' ', 0, 0).toLower());

    std::map<std::string, std::vector<double>> figures;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(Metrics::url());
        QElapsedTimer clock;
        clock.start();
        E2e::Program program(server.url());
        spinUntil([] { return count("hotkey_registered") >= 1; }, 30000);
        figures["start to hot key registered (ms), aim 300"].push_back(clock.nsecsElapsed() / 1e6);
        spinUntil([] { return count("index_loaded") >= 1; }, 30000);
        figures["start to cached index shown (ms)"].push_back(clock.nsecsElapsed() / 1e6);

        // The greeting's panel, then closed.
        waitFor("panel_shown", 1);
        spinUntil([&] { return program.panelVisible(); });
        key(XK_Escape);
        spinUntil([&] { return !program.panelVisible(); });
        figures["resident memory after start (MB), aim 80"].push_back(residentMB(QString::number(program.process().processId())));

        key(XK_m, true);
        waitFor("panel_painted", 2);
        waitFor("panel_shown", 2);
        figures["hot key to panel painted (ms), aim 50"].push_back(loggedEvents("panel_painted").last()["ms"].toDouble());
        figures["hot key to typing reaches the panel (ms)"].push_back(loggedEvents("panel_shown").last()["ms"].toDouble());

        QFile::remove(target.file("pasted.png"));
        clock.restart();
        key(XK_Return);
        spinUntil([&] { return QFile::exists(target.file("pasted.png")); }, 30000);
        figures["Return to PNG readable in the target (ms), aim 100"].push_back(clock.nsecsElapsed() / 1e6);
        waitFor("paste", 1);

        // 100 edits of the search text, each one search.
        key(XK_m, true);
        waitFor("panel_shown", 3);
        int typed = 0;
        for (qsizetype w = 0; typed < 100; ++w) {
            key(XK_a, true); // the next word replaces the last
            for (const QChar c : words.value(w % words.size()))
                if (typed < 100 && c.isLetter()) {
                    key(XStringToKeysym(QString(c).toLatin1().constData()));
                    ++typed;
                }
        }
        spinUntil([] { return count("search") >= 100; }, 60000);
        figures["resident memory after 100 searches (MB), aim 80"].push_back(residentMB(QString::number(program.process().processId())));
        key(XK_Escape);
        program.quit();
    }

    std::printf("main road, %d runs, %s\n", runs, "10,000-record cached index");
    for (auto &[name, values] : figures) {
        std::sort(values.begin(), values.end());
        std::printf("  %-52s p50 %8.1f   max %8.1f\n", name.c_str(), values[values.size() / 2], values.back());
    }
    QDir(QString::fromStdString(home)).removeRecursively();
    return 0;
}
