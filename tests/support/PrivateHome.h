#pragma once
#include <QDir>
#include <QString>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

// A fresh private HOME with its XDG folders, set in this process's
// environment before anything reads it; XDG_RUNTIME_DIR only when unset. The
// folder's path, or empty when it cannot be made.
inline std::string usePrivateHome(const char *prefix)
{
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return {};
    const std::string home = tmpl;
    for (const char *sub : {"/config", "/data", "/cache", "/state", "/runtime"})
        QDir().mkpath(QString::fromStdString(home + sub));
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    if (!getenv("XDG_RUNTIME_DIR")) {
        setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
        chmod((home + "/runtime").c_str(), 0700);
    }
    return home;
}
