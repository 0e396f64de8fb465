#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

// Keeps a benchmark from waiting for ever: a step that is not done when its
// deadline passes prints why and ends the process with status 1.
class BenchDeadline : public QObject
{
public:
    explicit BenchDeadline(QObject *parent = nullptr);

    // Starts the step's clock anew; message is printed if it runs out.
    void arm(int ms, const QString &message);
    void disarm() { m_timer.stop(); }

private:
    QTimer m_timer;
    QString m_message;
};
