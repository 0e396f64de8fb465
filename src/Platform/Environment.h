#pragma once
#include <QHash>
#include <QString>

#include <optional>

// The process environment as it was at the first read; later changes of the
// environment are not seen. A variable defined with an empty value is present.
namespace Environment {

std::optional<QString> value(const QString &name);

// Tests replace the snapshot; std::nullopt returns to the process's own.
void setForTesting(std::optional<QHash<QString, QString>> variables);

}
