// The development catalogue and API server: generates the sample catalogue
// into its data folder on first run, then serves it on the loopback address.
#include "Catalogue.h"
#include "DevServer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>

// Parses the options, makes sure the catalogue exists, then binds and serves. Exits with 2 for a
// bad option value, 1 when generating or binding fails, and 0 once run() returns.
int main(int argc, char **argv)
{
    // Drawing the sample images needs fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName("quodlin-devserver");

    QCommandLineParser parser;
    parser.setApplicationDescription("Serves a generated sample catalogue and the application API on 127.0.0.1.");
    parser.addHelpOption();
    const QCommandLineOption port("port", "Port to listen on (0: any free port; the address is printed).", "port", "8787");
    const QCommandLineOption data("data", "Data folder; the sample catalogue is generated there when it has no index.json.", "folder",
                                  QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/quodlin-devserver");
    const QCommandLineOption bandwidth("bandwidth", "Throttle every answer to this many kilobytes per second (0: no limit).", "kB/s", "0");
    const QCommandLineOption latency("latency", "Added delay before every answer, in milliseconds.", "ms", "0");
    const QCommandLineOption count("count", "Records of a newly generated index.json.", "n", "300");
    const QCommandLineOption stressCount("stress-count", "Records of a newly generated index_stress.json (100000 for the large-catalogue benchmarks).", "n", "10000");
    const QCommandLineOption keepAlive("keep-alive", "Seconds an idle client connection is kept open.", "s", "5");
    parser.addOptions({port, data, bandwidth, latency, count, stressCount, keepAlive});
    parser.process(app);

    // A failed conversion yields 0, which is a valid port, bandwidth or latency, so each number
    // needs its own flag to tell "abc" from "0".
    bool ok[6];
    DevServer::Options options;
    options.port = parser.value(port).toInt(&ok[0]);
    // A kilobyte is 1000 bytes here: 250 becomes 250000 bytes per second, and 0 stays 0, meaning
    // unthrottled.
    options.bytesPerSecond = parser.value(bandwidth).toLongLong(&ok[1]) * 1000;
    options.latencyMs = parser.value(latency).toInt(&ok[2]);
    const int records = parser.value(count).toInt(&ok[3]);
    const int stressRecords = parser.value(stressCount).toInt(&ok[4]);
    options.keepAliveSeconds = parser.value(keepAlive).toInt(&ok[5]);
    options.dataDir = QDir(parser.value(data)).absolutePath();
    // An empty stress index is accepted, but the main one needs at least one record.
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4] || !ok[5] || stressRecords < 0 || options.port < 0
        || options.port > 65535 || options.bytesPerSecond < 0 || options.latencyMs < 0 || records < 1
        || options.keepAliveSeconds < 1) {
        std::fprintf(stderr, "quodlin-devserver: invalid option value (see --help)\n");
        return 2;
    }

    QString error;
    // This check only decides whether the message is shown; ensure() is called either way.
    if (!QDir(options.dataDir).exists("index.json")) {
        std::printf("generating the sample catalogue in %s...\n", qPrintable(options.dataDir));
        std::fflush(stdout);
    }
    if (!Catalogue::ensure(options.dataDir, records, stressRecords, &error)) {
        std::fprintf(stderr, "quodlin-devserver: %s\n", qPrintable(error));
        return 1;
    }
    // Built after ensure() has succeeded, because bind() loads index.json from the data folder.
    DevServer server(options);
    const int bound = server.bind(&error);
    if (bound < 0) {
        std::fprintf(stderr, "quodlin-devserver: %s\n", qPrintable(error));
        return 1;
    }
    // Prints the bound port rather than options.port, since the two differ with --port 0. No
    // option changes the host, so it keeps its loopback default.
    std::printf("serving http://127.0.0.1:%d/ from %s\n", bound, qPrintable(options.dataDir));
    // run() blocks, so without this flush a piped stdout could hold the address back.
    std::fflush(stdout);
    server.run();
    return 0;
}
