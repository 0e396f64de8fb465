#pragma once
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

// The download benchmark's peer: the same files fetched by bare libcurl, all
// at once on one multi handle, with none of the store's scheduling, caching
// or checks. Blocks the calling thread.
namespace PlainFetch {

struct Result
{
    std::vector<double> doneMs; // per URL, since the start
    QString error;              // empty when every file came whole with status 200
};

// Gives up at the deadline with an error.
Result all(const QList<QUrl> &urls, int deadlineMs);

}
