#pragma once
#include <QString>

#include <optional>

namespace SoftwareUpdate {

struct FeedItem;

// The launcher inside a release, relative to the release's folder.
inline constexpr char kLauncher[] = "bin/quodlin";

// A self-contained per-user install: every release unpacked whole under
// <root>/versions/<version>/, and <root>/current a relative link naming the
// running one ("versions/<version>"); the .desktop and autostart entries
// start <root>/current/bin/quodlin.
class InstallRoot
{
public:
    explicit InstallRoot(QString root) : m_root(std::move(root)) {}

    // The install the program file belongs to: it must be the launcher of
    // <root>/versions/<version>/, in a root that we own and that has a
    // `current` link. A program anywhere else (a build tree, a package under
    // /usr) has none.
    static std::optional<InstallRoot> containing(const QString &programPath);

    const QString &path() const { return m_root; }
    // The version `current` names; empty when it names none.
    QString currentVersion() const;
    // <root>/current/bin/quodlin.
    QString launcher() const;

    // A new private (0700) folder inside the root for one download; staging
    // folders left by an earlier run are removed first. Empty on failure.
    QString makeStaging(QString *error) const;

    // Unpacks the archive into versions/<version>, through the staging
    // folder, and only when the release is whole (its launcher is an
    // executable file) and on disk. The current version is never replaced.
    bool unpack(const QString &archive, const QString &version, const QString &staging, QString *error) const;

    // Points `current` at versions/<version> in one rename, so a start at any
    // moment finds a whole release. Keeps the version it named before and
    // removes the older ones.
    bool switchTo(const QString &version, QString *error) const;

private:
    QString m_root;
};

// The file has the feed's size and SHA-256.
bool checkArchive(const QString &file, const FeedItem &item, QString *error);

// Extracts a tar archive (plain, gzip or xz) into an existing empty folder.
// Refused, with nothing written outside the folder: absolute names, "..",
// links whose target leaves the folder, hard links to symbolic links, device
// files, fifos and sockets, more than kMaxArchiveBytes unpacked. Set-id and
// sticky bits and write access for others are dropped; owners are not restored.
bool extractArchive(const QString &archive, const QString &folder, QString *error);

// After this process has exited, starts the launcher (an absolute path, no
// arguments) in a session of its own.
void relaunchAtExit(const QString &launcher);

}
