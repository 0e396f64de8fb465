#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

// The dates of the stored records: ISO 8601 internet date-times with whole
// seconds.
namespace InternetDate {

// The current time cut to whole seconds, so a record kept in memory equals
// the one read back.
QDateTime now();

// In UTC with the suffix "Z", as 2025-03-01T09:30:00Z.
QString text(const QDateTime &date);

// "Z" or a numeric offset, whole seconds only; any other form (fractional
// seconds, a date alone) gives none. The result is in UTC.
std::optional<QDateTime> parse(const QString &text);

}
