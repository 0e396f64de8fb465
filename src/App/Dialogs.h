#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The modal questions the program's commands ask: alerts, with or without a
// name field, and the file chooser. An interface, so the commands' flows run
// with scripted answers in tests. Main thread only.
class Dialogs
{
public:
    struct Alert {
        enum class Style { informational, warning };

        explicit Alert(QString message = {}, QString informative = {}, QStringList buttons = {})
            : message(std::move(message)), informative(std::move(informative)), buttons(std::move(buttons))
        {
        }

        QString message;
        QString informative;
        // The first one is the default and the one that confirms; "Cancel"
        // answers the Escape key. None: a single "OK".
        QStringList buttons;
        Style style = Style::informational;
        std::optional<QImage> icon;
        // A 300-pixel text field holding this text.
        std::optional<QString> field;
    };
    struct Answer {
        // Index into the alert's buttons; -1 when it was closed otherwise.
        int button = -1;
        QString field;
    };
    enum class Choose { images, folder };

    virtual ~Dialogs() = default;

    virtual Answer run(const Alert &alert) = 0;
    // The chosen paths; none when the chooser was cancelled.
    virtual QStringList choose(Choose what, const QString &acceptLabel, const QStringList &imageExts) = 0;
};

// Dialogs on screen: message boxes and a name dialog, all plain text, and
// the file dialog, each brought to the front over other applications.
class QtDialogs final : public Dialogs
{
public:
    Answer run(const Alert &alert) override;
    QStringList choose(Choose what, const QString &acceptLabel, const QStringList &imageExts) override;
};
