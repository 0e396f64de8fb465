#pragma once
#include <QTimer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

// The welcome window's content: the hot key with a way to change it, whether
// pasting for the user works, and the usage-sharing switch. It reads the
// trust check and the hot key afresh every second while it lives.
class OnboardingView : public QWidget
{
public:
    OnboardingView(std::function<void()> onChangeHotKey, std::function<void(bool)> onDone, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *step(const QString &number, const QString &title, QWidget *content);
    QWidget *hotKeyStep();
    QWidget *accessStep();
    QWidget *shareStep();
    void refresh();

    std::function<void()> m_onChangeHotKey;
    std::function<void(bool)> m_onDone;
    bool m_trusted;
    QLabel *m_hotKey = nullptr;
    QWidget *m_trustedRow = nullptr;
    QWidget *m_untrustedRow = nullptr;
    QCheckBox *m_share = nullptr;
    QTimer m_timer;
};
