#pragma once
#include <QString>
#include <QUrl>

// base with a relative path appended as a path component: "http://h/api" and
// "http://h/api/" both give "http://h/api/v1/events" for "v1/events".
inline QUrl appendingPath(const QUrl &base, const QString &relative)
{
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QString tail = relative;
    while (tail.startsWith(QLatin1Char('/')))
        tail.remove(0, 1);
    url.setPath(path + tail);
    return url;
}
