#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppDelegate;

// The command-line modes: which flag applies, with which words, and whether
// the normal start still runs after it.
class CommandLine
{
public:
    using Run = void (*)(AppDelegate &app, const QStringList &words);

    struct Invocation
    {
        QString flag;
        QStringList words;
        Run run = nullptr;
        bool takesOver = true;
        bool headless = true;
    };

    // What the arguments start, in table order: the caption test when given,
    // then the first mode that applies. arguments[0] is the program. The one
    // reading of the command line; the rest asks about its answer.
    static QList<Invocation> invocations(const QStringList &arguments);
    // Whether a mode runs instead of the normal start.
    static bool takesOver(const QList<Invocation> &invocations);
    // Whether that mode needs no display (the clipboard and the normal start do).
    static bool runsHeadless(const QList<Invocation> &invocations);
    // Starts them; true when the normal start must not run.
    static bool dispatch(AppDelegate &app, const QList<Invocation> &invocations);

    // The text that --help or --version asks for, printed instead of any start.
    static std::optional<QString> answer(const QStringList &arguments);
    static QString usage();
    // One line for each option that is no option of ours and each mode given
    // too few words; the start goes on without them.
    static QStringList notes(const QStringList &arguments);
};
