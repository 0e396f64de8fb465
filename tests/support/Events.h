#pragma once
#include "EventLog/Metrics.h"
#include "Platform/SerialQueue.h"
#include "support/Files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

// The event log's lines of one event, after everything logged so far.
inline QList<QJsonObject> loggedEvents(const QString &name)
{
    Metrics::queue().sync([] {});
    QList<QJsonObject> found;
    for (const QByteArray &line : readAll(Metrics::url()).split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QStringLiteral("event")).toString() == name)
            found.append(event);
    }
    return found;
}
