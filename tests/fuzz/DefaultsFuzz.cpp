// "defaults.json" as found on disk, read through every typed reading.
#include "FuzzSupport.h"
#include "Platform/Defaults.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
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
