#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// A stable, anonymous identifier of this computer: 32 lower-case hex digits,
// sent as "X-Device" so the tagging server can count and delete per device.
// It is a salted hash of the machine id, which never leaves the machine as is.
namespace DeviceID {

// Computed once per process, at the first read, from any thread.
const QString &value();

// SHA-256 of the text's UTF-8 bytes, first 16 bytes as lower-case hex.
QString hash(const QString &text);

// The value for a given machine id, or from the stored fallback when there is
// none (exposed so the derivation can be checked without the process cache).
QString compute(const std::optional<QString> &machineId);

// The machine id (/etc/machine-id, then /var/lib/dbus/machine-id), only when
// it is 32 hex digits. Tests point it at other files.
std::optional<QString> machineId();
void setMachineIdFilesForTesting(std::optional<QStringList> files);

}
