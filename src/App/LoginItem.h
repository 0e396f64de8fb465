#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Starting the program when the user logs in: an XDG autostart entry,
// <autostart folder>/<application id>.desktop, whose Exec line names the
// installed program by its absolute path. Every call reads the file anew, so
// an entry the session's own settings turned off reads as off.
class LoginItem
{
public:
    // program: the absolute path the entry starts; folder: the autostart
    // folder. Both default to this installation's.
    explicit LoginItem(std::optional<QString> program = std::nullopt, std::optional<QString> folder = std::nullopt);

    const QString &file() const { return m_file; }
    const QString &program() const { return m_program; }

    // The entry exists, is a desktop entry, and is neither hidden nor
    // switched off.
    bool isEnabled() const;
    // Each gives nothing on success, else what went wrong in a few words.
    std::optional<QString> registerItem() const;
    std::optional<QString> unregisterItem() const;

    // The program this installation starts: the launcher of a per-user
    // install (stable across its updates), else this program's own file.
    static QString installedProgram();
    // One Exec argument, quoted as the Desktop Entry format reads it back;
    // nothing for a path with a control character, which no line holds.
    static std::optional<QString> quotedArgument(const QString &path);
    // Whether these file contents make an entry that starts at login.
    static bool startsAtLogin(const QByteArray &contents);

private:
    QString m_program;
    QString m_folder;
    QString m_file;
};
