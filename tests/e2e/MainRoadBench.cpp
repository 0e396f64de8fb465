// Speed and memory of the main road under Xvfb, with the real program, the
// development server's stress catalogue at 10,000 and 100,000 records and the
// e2e target window. Prints p50 and max over the runs; never fails on a
// number. Run it with
//   sh tests/e2e/run-under-x.sh -- build/tests/e2e/bench_mainroad [runs] [--only-10k]
// (E2E_TARGET, QUODLIN_PROGRAM, QUODLIN_DEVSERVER and E2E_DEVSERVER_DATA as
// CTest sets them for the end-to-end tests; the build's paths by default).
#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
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
#include <sqlite3.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Keys as a keyboard would type them, without a helper process in the way.
void key(KeySym sym, bool control = false)
{
    // Without an X connection nothing is sent and the caller is not told.
    const auto x = X11::connection();
    if (!x)
        return;
    // Only Control is pressed along with a key, so a keysym that needs Shift would come out as its
    // unshifted twin. The bench lower-cases its words before typing them.
    const xcb_keycode_t code = XKeysymToKeycode(x->display, sym);
    const xcb_keycode_t ctrl = XKeysymToKeycode(x->display, XK_Control_L);
    if (control)
        xcb_test_fake_input(x->xcb, XCB_KEY_PRESS, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x->xcb, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x->xcb, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (control)
        xcb_test_fake_input(x->xcb, XCB_KEY_RELEASE, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // xcb only buffers the requests above. Without the flush the program might not see the keys
    // while the caller already waits for their effect.
    xcb_flush(x->xcb);
}

qsizetype count(const QString &event)
{
    return loggedEvents(event).size();
}

bool waitFor(const QString &event, qsizetype n, int ms = 60000)
{
    return spinUntil([&] { return count(event) >= n; }, ms);
}

// A variable that is already in the environment wins, even when it is set to nothing.
void setDefault(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

double peakMB(qint64 pid)
{
    return residentMB(QString::number(pid), "VmHWM:");
}

// Resident memory once it holds still for a second: start-up and a rebuild
// free tens of megabytes of decoding buffers a moment after their last event,
// and a prefetched full image's PNG copy decodes it whole (54 MB for the
// largest sample) for the seconds its encoding takes.
double rss(E2e::Program &program)
{
    const QString pid = QString::number(program.process().processId());
    double last = residentMB(pid);
    int still = 0;
    for (int i = 0; i < 150 && still < 5; ++i) {
        spinUntil([] { return false; }, 200);
        const double now = residentMB(pid);
        still = std::abs(now - last) < 1.0 ? still + 1 : 0;
        last = now;
    }
    return last;
}

// The stored catalogue's signature changed, so the next start downloads and
// replaces it as after a new catalogue.
void forgetSignature(const QString &home)
{
    const QString path = home + "/data/Quodlin/index_stress.sqlite";
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK)
        // The stored copy of the full-text table goes with its signature, as after any rebuild.
        sqlite3_exec(db, "UPDATE meta SET v = 'changed' WHERE k = 'sig'; UPDATE terms SET sig = 'changed'", nullptr,
                     nullptr, nullptr);
    sqlite3_close(db);
}

// Full images downloaded by earlier runs: the first paste of a run downloads.
void dropFullImages(const QString &home)
{
    for (const QFileInfo &app : QDir(home + "/cache").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(app.filePath() + "/full").removeRecursively();
}

// The max of the "search" events' times logged after the first `from`.
double maxSearchMs(qsizetype from)
{
    double most = 0;
    const QList<QJsonObject> searches = loggedEvents("search");
    for (qsizetype i = from; i < searches.size(); ++i)
        most = std::max(most, searches[i]["ms"].toDouble());
    return most;
}

using Figures = std::map<std::string, std::vector<double>>;

void measure(const QString &home, ::DevServer &server, E2e::Target &target, const QStringList &words, int runs,
             Figures &figures)
{
    for (int run = 0; run < runs; ++run) {
        QFile::remove(Metrics::url());
        dropFullImages(home);
        QElapsedTimer clock;
        clock.start();
        E2e::Program program(server.url());
        const qint64 pid = program.process().processId();
        spinUntil([] { return count("hotkey_registered") >= 1; }, 30000);
        // A hot key pressed the moment it works, while the catalogue loads.
        QElapsedTimer early;
        early.start();
        key(XK_m, true);
        spinUntil([&] { return program.panelVisible(); }, 30000);
        figures["hot key during start to panel on screen (ms), aim 50"].push_back(early.nsecsElapsed() / 1e6);
        spinUntil([] { return count("index_loaded") >= 1; }, 60000);
        figures["start to ready: hot key and cached index (ms), aim 300"].push_back(clock.nsecsElapsed() / 1e6);
        key(XK_Escape);
        spinUntil([&] { return !program.panelVisible(); });
        // The greeting's moment passes with the panel closed.
        waitFor("panel_shown", 2, 5000);
        if (program.panelVisible()) {
            key(XK_Escape);
            spinUntil([&] { return !program.panelVisible(); });
        }
        figures["resident memory idle after start (MB), aim 80 / 150"].push_back(rss(program));

        const qsizetype painted = count("panel_painted");
        key(XK_m, true);
        waitFor("panel_painted", painted + 1);
        figures["hot key to panel painted (ms), aim 16"].push_back(loggedEvents("panel_painted").last()["ms"].toDouble());

        QFile::remove(target.file("pasted.png"));
        clock.restart();
        key(XK_Return);
        spinUntil([&] { return QFile::exists(target.file("pasted.png")); }, 30000);
        figures["first paste: Return to PNG in the target (ms)"].push_back(clock.nsecsElapsed() / 1e6);
        waitFor("paste", 1);

        // 150 edits of the search text, each one search; every word's last
        // letter taken back empties the field.
        key(XK_m, true);
        spinUntil([&] { return program.panelVisible(); });
        const qsizetype before = count("search");
        int typed = 0;
        std::vector<double> emptied;
        for (qsizetype w = 0; typed < 150; ++w) {
            const QString word = words.value(w % words.size()).left(1);
            if (word.isEmpty() || !word[0].isLetter())
                continue;
            key(XStringToKeysym(word.toLatin1().constData()));
            ++typed;
            waitFor("search", before + typed);
            key(XK_BackSpace);
            ++typed;
            waitFor("search", before + typed);
            emptied.push_back(loggedEvents("search").last()["ms"].toDouble());
        }
        figures["Backspace to empty, search and paint (ms), aim 16"].push_back(
            *std::max_element(emptied.begin(), emptied.end()));
        figures["resident memory after 150 searches (MB), aim 100 / 170"].push_back(rss(program));
        key(XK_Escape);
        figures["peak resident memory, cached start (MB), aim 300"].push_back(peakMB(pid));
        program.quit();

        // A start whose catalogue the server replaces: keys typed during the
        // rebuild and in the second after it.
        QFile::remove(Metrics::url());
        forgetSignature(home);
        E2e::Program again(server.url());
        waitFor("index_loaded", 1);
        key(XK_m, true);
        spinUntil([&] { return again.panelVisible(); });
        const qsizetype searchesBefore = count("search");
        QElapsedTimer after;
        bool rebuilt = false;
        for (qsizetype w = 0; !rebuilt || after.elapsed() < 1000; ++w) {
            const QString word = words.value(w % words.size()).left(1);
            if (word.isEmpty() || !word[0].isLetter())
                continue;
            const qsizetype n = count("search");
            key(XStringToKeysym(word.toLatin1().constData()));
            waitFor("search", n + 1, 10000);
            key(XK_BackSpace);
            waitFor("search", n + 2, 10000);
            if (!rebuilt && count("index_loaded") >= 2) {
                rebuilt = true;
                after.start();
            }
        }
        figures["keys during a rebuild and the second after (ms, max), aim 16"].push_back(maxSearchMs(searchesBefore));
        key(XK_Escape);
        spinUntil([&] { return !again.panelVisible(); });
        figures["resident memory after a replacing rebuild (MB), as idle"].push_back(rss(again));
        figures["peak resident memory, download and rebuild (MB), aim 300"].push_back(
            peakMB(again.process().processId()));
        again.quit();
    }
}

void print(const char *label, int runs, Figures &figures)
{
    std::printf("main road, %d runs, %s\n", runs, label);
    for (auto &[name, values] : figures) {
        std::sort(values.begin(), values.end());
        std::printf("  %-64s p50 %8.1f   max %8.1f\n", name.c_str(), values[values.size() / 2], values.back());
    }
    std::fflush(stdout);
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
    const QStringList args = app.arguments();
    const int runs = std::max(1, args.size() > 1 ? args[1].toInt() : 5);
    E2e::waitForWindowManager();
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
    DebugFlags::setRestoreDelayMs(300);
    DebugFlags::setStressIndex(true);
    E2e::Target target;

    QStringList words;
    const QString data = E2e::DevServer::dataDir();
    struct Size {
        const char *label;
        QString folder;
        QStringList options;
    };
    std::vector<Size> sizes{{"10,000-record catalogue", data, {}}};
    if (!args.contains("--only-10k"))
        sizes.push_back({"100,000-record catalogue", data + "-100k", {"--stress-count", "100000"}});
    for (const Size &size : sizes) {
        ::DevServer server(size.folder, size.options);
        if (!server.isServing()) {
            std::fprintf(stderr, "the development server did not start: %s\n", server.output().constData());
            return 1;
        }
        if (words.isEmpty())
            for (const QJsonValue &record : QJsonDocument::fromJson(E2e::run("cat", {size.folder + "/index.json"}).out).array())
                words.append(record["keywords"].toArray().first().toString().section(' ', 0, 0).toLower());
        // The first start downloads the catalogue and builds its index.
        QFile::remove(QString::fromStdString(home) + "/data/Quodlin/index_stress.sqlite");
        {
            QFile::remove(Metrics::url());
            E2e::Program first(server.url());
            waitFor("index_loaded", 1, 300000);
            first.quit();
        }
        Figures figures;
        measure(QString::fromStdString(home), server, target, words, runs, figures);
        print(size.label, runs, figures);
    }
    QDir(QString::fromStdString(home)).removeRecursively();
    return 0;
}
