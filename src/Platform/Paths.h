#pragma once
#include <QString>

// Where the program keeps its files, after the XDG base directories. Each
// folder is created (missing parents too, mode 0700) at every call, so a
// folder removed while the program runs comes back.
namespace Paths {

QString home();
// The application id (Info's CFBundleIdentifier), safe as one file name.
QString appId();
// $XDG_DATA_HOME/Quodlin: the catalogue index, user data, the user's library.
QString appSupport();
// $XDG_CACHE_HOME/<application id>: image caches.
QString caches();
// $XDG_STATE_HOME/Quodlin: the event log.
QString logs();
// $XDG_CONFIG_HOME/Quodlin: the user defaults.
QString config();
// $XDG_CONFIG_HOME/autostart: entries the session starts at login. Not
// created here: it is the session's folder.
QString autostart();

// Creates path and its missing parents with mode 0700; true when it is a folder.
bool makeFolder(const QString &path);

}
