#pragma once
#include <QString>

#include <memory>

// Serves the sample catalogue's files and a small stand-in of the
// application API: "v1/search", "v1/events", "v1/import/tag",
// "v1/import/data", and "indexes/memes/search" for the search-server mode.
// Received usage events are appended to ".events.jsonl" in the data folder.
class DevServer {
public:
    struct Options {
        QString host = "127.0.0.1";
        int port = 8787;          // 0: any free port
        QString dataDir;
        qint64 bytesPerSecond = 0; // 0: unthrottled
        int latencyMs = 0;        // added before every answer
        int keepAliveSeconds = 5; // how long an idle connection is kept open
    };

    explicit DevServer(const Options &options);
    ~DevServer();

    // Loads index.json and stickers.json for searching, then binds. The port
    // actually bound, or -1 with a message.
    int bind(QString *error);
    // Serves until stop() (from another thread) or forever.
    void run();
    void stop();

private:
    struct State;
    std::unique_ptr<State> d;
};
