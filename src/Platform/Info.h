#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The deployment keys of resources/Info.json, compiled into the program, with
// "CFBundleShortVersionString" set to the program's version (InfoData).
namespace Info {

// Undefined when the key is absent.
QJsonValue value(const QString &key);

// Tests replace the keys; std::nullopt returns to the compiled-in ones.
void setForTesting(std::optional<QJsonObject> keys);

}
