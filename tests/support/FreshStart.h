#pragma once
// A first start on this machine: no kept files, no event log, no settings.
#include "Settings/DebugFlags.h"
#include "EventLog/Metrics.h"
#include "Platform/Defaults.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

inline void freshStart()
{
    QDir(Paths::appSupport()).removeRecursively();
    QDir(Paths::caches()).removeRecursively();
    QFile::remove(Metrics::url());
    QFile::remove(Defaults::standard().filePath());
}

// The same, for a user who has already seen the welcome window and the tour.
inline void returningStart()
{
    freshStart();
    DebugFlags::setOnboarded(true);
    DebugFlags::setTourSeen(true);
}
