#pragma once
#include "App/Dialogs.h"

#include <QList>

#include <gtest/gtest.h>

// Dialogs answered from a script, in order; every question asked is kept.
class ScriptedDialogs : public Dialogs
{
public:
    struct Chooser {
        Choose what;
        QString acceptLabel;
        QStringList imageExts;
    };

    // The next alert's answer: the button and the text left in its field.
    ScriptedDialogs &answer(int button, const QString &field = {})
    {
        m_answers.append({button, field});
        return *this;
    }
    // The next chooser's answer; none is a cancel.
    ScriptedDialogs &chosen(const QStringList &paths)
    {
        m_chosen.append(paths);
        return *this;
    }

    Answer run(const Alert &alert) override
    {
        alerts.append(alert);
        if (m_answers.isEmpty()) {
            ADD_FAILURE() << "unexpected alert: " << alert.message.toStdString();
            return {};
        }
        Answer answer = m_answers.takeFirst();
        // A field's text stays as proposed unless the script typed one.
        if (alert.field && answer.field.isNull())
            answer.field = *alert.field;
        return answer;
    }
    QStringList choose(Choose what, const QString &acceptLabel, const QStringList &imageExts) override
    {
        choosers.append({what, acceptLabel, imageExts});
        if (m_chosen.isEmpty()) {
            ADD_FAILURE() << "unexpected chooser";
            return {};
        }
        return m_chosen.takeFirst();
    }

    bool finished() const { return m_answers.isEmpty() && m_chosen.isEmpty(); }

    QList<Alert> alerts;
    QList<Chooser> choosers;

private:
    QList<Answer> m_answers;
    QList<QStringList> m_chosen;
};
