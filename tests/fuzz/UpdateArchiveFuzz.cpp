// An update archive as downloaded, unpacked into an empty folder. Whatever the
// archive holds, nothing outside the folder changes, and what is unpacked
// holds no link out of it, no special file and no set-id or world-writable bit.
#include "FuzzSupport.h"
#include "Update/SoftwareUpdateInstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Walks everything below the folder and aborts at the first entry that breaks a rule. Link targets
// are compared as text, so the path passed in must be absolute, canonical and without a trailing
// slash.
void requireInside(const QString &tree)
{
    // QDir::System also lists links whose target is missing. Linked folders are not followed, so a
    // link cycle cannot trap the walk.
    QDirIterator it(tree, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info{};
        // lstat reads the link itself, where stat would judge its target.
        Fuzz::require(lstat(QFile::encodeName(path).constData(), &info) == 0, "an unpacked entry can be read");
        if (S_ISLNK(info.st_mode)) {
            char raw[4096];
            const ssize_t n = readlink(QFile::encodeName(path).constData(), raw, sizeof raw);
            Fuzz::require(n > 0 && raw[0] != '/', "a link is relative");
            // Resolved as text, so a dangling link is judged too. From tree/a/b, "../c" gives
            // tree/c and passes, while "../../outside" leaves the tree and fails.
            const QString resolved = QDir::cleanPath(it.fileInfo().absolutePath() + QLatin1Char('/')
                                                     + QFile::decodeName(QByteArray(raw, n)));
            // The slash keeps a sibling such as "tree2" from counting as inside.
            Fuzz::require(resolved == tree || resolved.startsWith(tree + QLatin1Char('/')), "a link stays inside");
            continue;
        }
        Fuzz::require(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode), "only files, folders and links");
        // The mask 07002 joins 04000, 02000, 01000 and 0002: mode 0775 passes, 0777 does not.
        Fuzz::require((info.st_mode & 07002) == 0, "no set-id, sticky or world-writable bit");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString root = QFileInfo(Fuzz::file(QStringLiteral("unpack"))).absoluteFilePath();
    // Runs once per process. The marker file is not rewritten for later inputs, so a change to it
    // stays visible.
    static const bool made = QDir().mkpath(root) && [] {
        Fuzz::write(root + QStringLiteral("/outside"), "untouched");
        return true;
    }();
    Fuzz::require(made, "the work folder exists");
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString tree = canonicalRoot + QStringLiteral("/tree");
    const QString archive = canonicalRoot + QStringLiteral("/archive");
    // Clears what the previous input unpacked.
    QDir(tree).removeRecursively();
    QDir().mkdir(tree);
    Fuzz::write(archive, Fuzz::bytes(data, size));

    QString error;
    const bool unpacked = SoftwareUpdate::extractArchive(archive, tree, &error);
    Fuzz::require(unpacked || !error.isEmpty(), "a refused archive says why");
    // Runs after a refusal as well: a partly unpacked archive must keep the same rules.
    requireInside(tree);
    // QDir sorts by name unless told otherwise, hence the alphabetical order of the expected list.
    Fuzz::require(QDir(canonicalRoot).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                      == QStringList({QStringLiteral("archive"), QStringLiteral("outside"), QStringLiteral("tree")}),
                  "nothing appears beside the folder");
    QFile outside(canonicalRoot + QStringLiteral("/outside"));
    Fuzz::require(outside.open(QIODevice::ReadOnly) && outside.readAll() == "untouched", "nothing outside changes");
    return 0;
}
