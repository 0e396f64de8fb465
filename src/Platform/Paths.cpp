/*
 * Works out the program's folders from the XDG variables, or from defaults under the home folder,
 * and creates them on the way out. The folder getters go through ensured, except home and
 * autostart, which only name one.
 */
#include "Platform/Paths.h"

#include "Platform/Info.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

// A relative or empty XDG variable is invalid and falls back to the default.
QString xdgBase(const char *variable, const char *fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return Paths::home() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

QString ensured(const QString &path)
{
    // The result is dropped: the path comes back even when the folder could not be made, so
    // callers meet the failure on first use.
    Paths::makeFolder(path);
    return path;
}

}

QString Paths::home()
{
    return QDir::homePath();
}

QString Paths::appSupport()
{
    return ensured(xdgBase("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Quodlin"));
}

QString Paths::appId()
{
    const QString id = Info::value(QStringLiteral("CFBundleIdentifier")).toString();
    // The id becomes part of a path, where a slash or a dot name would lead to another folder.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id == QLatin1String(".") || id == QLatin1String(".."))
        return QStringLiteral("Quodlin");
    return id;
}

QString Paths::caches()
{
    return ensured(xdgBase("XDG_CACHE_HOME", ".cache") + QLatin1Char('/') + appId());
}

QString Paths::logs()
{
    return ensured(xdgBase("XDG_STATE_HOME", ".local/state") + QStringLiteral("/Quodlin"));
}

QString Paths::config()
{
    return ensured(xdgBase("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Quodlin"));
}

QString Paths::autostart()
{
    return xdgBase("XDG_CONFIG_HOME", ".config") + QStringLiteral("/autostart");
}

bool Paths::makeFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir())
        return true;
    // Starting at 1 skips the root slash: /a/b makes /a, then /a/b.
    qsizetype from = 1;
    for (;;) {
        const qsizetype slash = clean.indexOf(QLatin1Char('/'), from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        // EEXIST also covers a plain file in the way, which the final isDir test catches.
        if (mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
        from = slash + 1;
    }
    return QFileInfo(clean).isDir();
}
