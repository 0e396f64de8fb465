/*
 * Keeps the autostart setting as a file on disk and holds no copy of its state: enabling writes
 * the file, disabling deletes it, and asking reads and parses it. The constructor settles the
 * program, the folder and the file path once, and the other calls work from those. Parsing looks
 * only at the file's structure and the two keys that can turn the entry off.
 */
#include "App/LoginItem.h"

#include "Platform/AtomicFile.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Update/SoftwareUpdateInstall.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qint64 kEntryCap = 64 * 1024;

}

// The file path is built from m_folder, which works because the class declares m_folder before
// m_file.
LoginItem::LoginItem(std::optional<QString> program, std::optional<QString> folder)
    : m_program(program ? *program : installedProgram())
    , m_folder(folder ? *folder : Paths::autostart())
    , m_file(QDir(m_folder).filePath(Paths::appId() + QStringLiteral(".desktop")))
{
}

QString LoginItem::installedProgram()
{
    const QString self = QCoreApplication::applicationFilePath();
    if (const auto install = SoftwareUpdate::InstallRoot::containing(self))
        return install->launcher();
    return self;
}

std::optional<QString> LoginItem::quotedArgument(const QString &path)
{
    // Two layers of escaping are added. The path /opt/a$b first becomes "/opt/a\$b" and then
    // "/opt/a\\$b"; a backslash in the path ends up as four, and 50% becomes 50%%.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A lone % would start a field code.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The value's own escaping comes on top of the quoting's.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

bool LoginItem::startsAtLogin(const QByteArray &contents)
{
    // Empty contents count as off, since no group is seen. When a key is repeated, its last value
    // decides.
    bool inEntry = false;
    bool sawGroup = false;
    bool hidden = false;
    bool switchedOff = false;
    for (const QByteArray &raw : contents.split('\n')) {
        // Trimming also removes the carriage return that a file with CRLF line ends leaves on each
        // line.
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return false;
            // The format wants the main group first.
            if (!sawGroup && line != "[Desktop Entry]")
                return false;
            sawGroup = true;
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // An index of -1 means no equals sign and 0 an empty key; either one, in whichever group,
        // makes the whole file count as off.
        if (!sawGroup || equals <= 0)
            return false;
        if (!inEntry)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "Hidden")
            hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            switchedOff = value == "false";
    }
    return sawGroup && !hidden && !switchedOff;
}

bool LoginItem::isEnabled() const
{
    const auto contents = LocalFile::read(m_file, kEntryCap);
    return contents && startsAtLogin(*contents);
}

std::optional<QString> LoginItem::registerItem() const
{
    // Both checks on the path come before the folder is made, so a refused path leaves nothing on
    // disk.
    if (!QDir::isAbsolutePath(m_program))
        return QStringLiteral("the program's path is not absolute");
    const auto exec = quotedArgument(m_program);
    if (!exec)
        return QStringLiteral("the program's path holds a line break or another control character");
    if (!Paths::makeFolder(m_folder))
        return QStringLiteral("cannot create the folder ") + m_folder;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Gorvane\n"
                                         "Comment=Find the right meme in seconds and paste it where you are typing\n"
                                         "Icon=quodlin\n"
                                         "Terminal=false\n"
                                         "Exec=")
        + *exec + QLatin1Char('\n');
    if (!AtomicFile::write(m_file, entry.toUtf8()))
        return QStringLiteral("cannot write ") + m_file;
    return std::nullopt;
}

std::optional<QString> LoginItem::unregisterItem() const
{
    // A file that is already gone counts as success, so switching off twice gives no error.
    if (::unlink(QFile::encodeName(m_file).constData()) != 0 && errno != ENOENT)
        return m_file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}
