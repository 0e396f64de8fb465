/*
 * Derives one identifier per computer by hashing a salted machine id, or else a random value that
 * is made once and kept in the settings. value() holds the result in a function static, which C++
 * initialises once even when threads race for it. The test override acts through machineId(), so
 * it no longer changes value() after the first call.
 */
#include "Data/DeviceID.h"

#include "Platform/Defaults.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <mutex>

namespace {

// 21 characters; the same in every build so the value stays stable.
const QString kSalt = QStringLiteral("quodlin.devices.salt:");
// Renaming this key would orphan the stored fallback and give such computers a new identifier.
const QString kFallbackKey = QStringLiteral("deviceIDFallback");

std::mutex gFilesMutex;
std::optional<QStringList> gTestFiles;

QStringList machineIdFiles()
{
    std::lock_guard lock(gFilesMutex);
    if (gTestFiles)
        return *gTestFiles;
    return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
}

}

QString DeviceID::hash(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(16).toHex());
}

std::optional<QString> DeviceID::machineId()
{
    static const QRegularExpression valid(QStringLiteral("^[0-9a-fA-F]{32}$"));
    for (const QString &path : machineIdFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file is one line of 33 bytes; anything much longer is not a machine id.
        const QString id = QString::fromLatin1(file.read(64)).trimmed();
        // Lower-cased, so the same id written in either case hashes to the same value.
        if (valid.match(id).hasMatch())
            return id.toLower();
    }
    return std::nullopt;
}

void DeviceID::setMachineIdFilesForTesting(std::optional<QStringList> files)
{
    std::lock_guard lock(gFilesMutex);
    gTestFiles = std::move(files);
}

QString DeviceID::compute(const std::optional<QString> &id)
{
    // An empty id counts as none; hashing the salt alone would give all such computers one shared
    // identifier.
    if (id && !id->isEmpty())
        return hash(kSalt + *id);
    // update() makes racing first readers agree on one fallback.
    const QJsonValue stored = Defaults::standard().update(kFallbackKey, [](const QJsonValue &current) {
        if (current.isString())
            return current;
        return QJsonValue(hash(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    });
    return stored.toString();
}

const QString &DeviceID::value()
{
    static const QString computed = compute(machineId());
    return computed;
}
