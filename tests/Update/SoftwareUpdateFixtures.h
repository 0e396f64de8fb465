/*
 * Builds what the update tests feed in: a KeyPair signs the output of feedBody(), tarGz() packs
 * entries in memory, release() uses it to make a full archive, and makeInstall() lays out a
 * versioned folder with a current link. Launchers made here print their version, so runProgram()
 * can tell which version a path leads to.
 */
#pragma once
// Ephemeral keys, signed feeds, tar archives and install folders for the
// update tests. No key here outlives its test.
#include "Update/SoftwareUpdateInstall.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <unistd.h>

namespace UpdateFixtures {

struct KeyPair {
    // Both buffers get their full size up front, because libsodium writes the keys into them in
    // place.
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    KeyPair()
    {
        // Only a negative value is a failure; sodium_init() returns 1 when it has already run, so
        // a test can create several pairs.
        if (sodium_init() < 0)
            abort();
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(publicKey.data()),
                            reinterpret_cast<unsigned char *>(secretKey.data()));
    }
    QString publicBase64() const { return QString::fromLatin1(publicKey.toBase64()); }

    // The feed file: the signature line, then the body.
    QByteArray sign(const QByteArray &body) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        // The signature covers the body's exact bytes, trailing spaces included. Its length is
        // fixed, so the length output is not asked for.
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(body.constData()), body.size(),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        // toBase64() puts in no line breaks, so the first newline marks the end of the signature.
        return signature.toBase64() + '\n' + body;
    }
};

inline QByteArray feedBody(const QString &version, const QString &url, const QByteArray &archive)
{
    // The values go in without JSON escaping, so version and url must not contain quotes or
    // backslashes. The size is written as a bare number.
    return QStringLiteral(R"({"version":"%1","url":"%2","size":%3,"sha256":"%4"})")
        .arg(version, url)
        .arg(archive.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()))
        .toUtf8();
}

struct Entry {
    enum Kind { file, folder, symlink, hardlink, fifo };
    QByteArray name;
    Kind kind = file;
    QByteArray content; // a file's bytes, a link's target
    // Suits plain files; folders and programs need 0755 passed in to be entered or run.
    int mode = 0644;
};

// A gzip-compressed pax tar archive of the entries, in order.
inline QByteArray tarGz(const QList<Entry> &entries)
{
    QByteArray bytes;
    archive *out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_gzip(out);
    // libarchive hands over finished blocks through this callback, which appends them to bytes;
    // returning the full length reports them as written. No open or close step is needed for
    // memory.
    archive_write_open(
        out, &bytes, nullptr,
        [](archive *, void *data, const void *buffer, size_t length) -> la_ssize_t {
            static_cast<QByteArray *>(data)->append(static_cast<const char *>(buffer), qsizetype(length));
            return la_ssize_t(length);
        },
        nullptr);
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header records the size, so it has to be known before the header is written
            // and must match the data that follows.
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        case Entry::hardlink:
            // A hard link is a regular entry that names its target; it has no data of its own
            // here.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        case Entry::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(out, entry);
        if (e.kind == Entry::file)
            archive_write_data(out, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the compressor into bytes, so the result
    // is complete only after this call.
    archive_write_close(out);
    archive_write_free(out);
    return bytes;
}

inline QByteArray launcherScript(const QString &version)
{
    return "#!/bin/sh\necho " + version.toLatin1() + "\n";
}

// A whole release: the launcher prints its version; the data file does not
// compress, so a cut archive ends inside it.
inline QByteArray release(const QString &version)
{
    QByteArray data(256 * 1024, '\0');
    // The fixed seed gives the same bytes on each run and for each version. 256 * 1024 bytes make
    // 65536 values of four bytes.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    // "share" has no entry of its own, so unpacking has to create that folder for the files in it.
    return tarGz({{"bin", Entry::folder, {}, 0755},
                  {"bin/quodlin", Entry::file, launcherScript(version), 0755},
                  {"share/readme.txt", Entry::file, "Gorvane " + version.toLatin1()},
                  {"share/readme-link", Entry::symlink, "readme.txt"},
                  {"share/data.bin", Entry::file, data}});
}

// What the program prints when started without arguments.
inline QString runProgram(const QString &program)
{
    QProcess process;
    process.start(program, {});
    // Waits at most 20 seconds. A program that does not start yields an empty string, so the
    // caller's comparison fails instead of hanging.
    process.waitForFinished(20000);
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// An install root holding the given version as current; returns its path.
inline QString makeInstall(const QString &root, const QString &version)
{
    // For version 0.1.0 the launcher is versions/0.1.0/bin/quodlin under the root, and current
    // points to versions/0.1.0.
    const QString bin = root + QStringLiteral("/versions/") + version + QStringLiteral("/bin");
    QDir().mkpath(bin);
    QFile launcher(bin + QStringLiteral("/quodlin"));
    if (launcher.open(QIODevice::WriteOnly))
        launcher.write(launcherScript(version));
    // Without the execute bit the launcher could not be started through its path.
    launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The target is relative to the root, so the link still holds if the whole root is moved.
    const QByteArray target = "versions/" + version.toLatin1();
    // symlink() fails when the name exists. Removing the old link leaves the folder it pointed to,
    // so a second call with another version switches current and keeps both.
    QFile::remove(root + QStringLiteral("/current"));
    if (::symlink(target.constData(), QFile::encodeName(root + QStringLiteral("/current")).constData()) != 0)
        return {};
    return root;
}

}
