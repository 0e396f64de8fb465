/*
 * Answers lookups from a hash copied out of the process environment once, under a mutex, or from a
 * test's replacement while one is set.
 */
#include "Platform/Environment.h"

#include <mutex>

extern char **environ;

namespace {

QHash<QString, QString> takeSnapshot()
{
    QHash<QString, QString> vars;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // An entry needs a name: "=x" has its sign at 0 and "x" gives -1, so both are skipped,
        // while "A=b=c" becomes A with "b=c".
        if (eq > 0)
            vars.insert(text.left(eq), text.mid(eq + 1));
    }
    return vars;
}

std::mutex gMutex;
std::optional<QHash<QString, QString>> gSnapshot;
std::optional<QHash<QString, QString>> gOverride;

}

std::optional<QString> Environment::value(const QString &name)
{
    std::lock_guard lock(gMutex);
    if (!gOverride && !gSnapshot)
        gSnapshot = takeSnapshot();
    const auto &vars = gOverride ? *gOverride : *gSnapshot;
    const auto it = vars.constFind(name);
    if (it == vars.constEnd())
        return std::nullopt;
    return *it;
}

void Environment::setForTesting(std::optional<QHash<QString, QString>> variables)
{
    std::lock_guard lock(gMutex);
    gOverride = std::move(variables);
}
