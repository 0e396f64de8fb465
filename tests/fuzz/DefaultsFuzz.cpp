// "defaults.json" as found on disk, read through every typed reading.
#include "FuzzSupport.h"
#include "Platform/Defaults.h"
#include "Platform/SystemLog.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Nearly every input is a bad file, which is logged: not into the system log.
    [[maybe_unused]] static const bool quiet = (SystemLog::setCapture([](const QString &) {}), true);
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QString path = Fuzz::file(QStringLiteral("defaults.json"));
    Fuzz::write(path, bytes);
    const Defaults defaults(path);
    // The keys the file holds, as a reader that knows them would ask.
    QStringList keys = QJsonDocument::fromJson(bytes).object().keys();
    keys.append(QStringLiteral("absent"));
    for (const QString &key : keys) {
        defaults.boolValue(key);
        defaults.integerValue(key);
        defaults.stringValue(key);
    }
    return 0;
}
