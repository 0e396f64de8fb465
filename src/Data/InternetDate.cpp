#include "Data/InternetDate.h"

#include <QRegularExpression>

namespace InternetDate {

namespace {

// The form alone, matched against the whole text (a final line feed too).
std::optional<QDateTime> read(const QString &text)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2}))")));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

}

QDateTime now()
{
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

QString text(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> parse(const QString &text)
{
    // An offset can carry a date past what its UTC form can say (9999-12-31
    // at 23:59 and -02:00 is in the year 10000): a record holding it could be
    // read once and never again after its next save.
    const auto date = read(text);
    if (!date || read(InternetDate::text(*date)) != date)
        return std::nullopt;
    return date;
}

}
