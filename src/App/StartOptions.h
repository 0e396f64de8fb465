#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a start asks of the normal start beyond coming forward: the options
// that a later start hands to the running program over its socket, as one
// line of our own: "quodlin reopen", then " --show", " --query=<text,
// percent-encoded>" and " --onboarding" as given, then a newline.
struct StartOptions
{
    bool show = false;
    // Only with show, as at a start.
    std::optional<QString> query;
    bool onboarding = false;

    // A longer line is no message of ours.
    static constexpr qsizetype maxMessageBytes = 4096;

    // arguments[0] is the program.
    static StartOptions fromArguments(const QStringList &arguments);
    QByteArray message() const;
    // The options of one whole line (its newline included), or none for
    // anything we do not send.
    static std::optional<StartOptions> read(const QByteArray &line);

    bool operator==(const StartOptions &) const = default;
};
