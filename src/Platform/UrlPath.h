#pragma once
#include <QString>
#include <QUrl>

// base with a relative path appended as path components: "http://h/api" and
// "http://h/api/" both give "http://h/api/v1/events" for "v1/events". The
// path is taken as text, not as URL syntax: "%", "?" and "#" in it are sent
// encoded, as parts of a file name.
inline QUrl appendingPath(const QUrl &base, const QString &relative)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    qsizetype start = 0;
    while (start < relative.size() && relative.at(start) == QLatin1Char('/'))
        ++start;
    url.setPath(path + relative.mid(start), QUrl::DecodedMode);
    return url;
}
