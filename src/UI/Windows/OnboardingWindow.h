#pragma once
#include "UI/Windows/OnboardingView.h"

#include <QObject>
#include <QPointer>

#include <functional>

// Holds the welcome window while it is open: built on the first request,
// fronted by the next ones, and dropped when the user finishes it.
class OnboardingWindow : public QObject
{
public:
    explicit OnboardingWindow(QObject *parent = nullptr);
    ~OnboardingWindow() override;

    // Opens or fronts the window. A window already open keeps the callbacks
    // it was built with. onFinished runs after the window recorded that the
    // welcome is done and closed.
    void show(std::function<void()> onChangeHotKey, std::function<void(bool)> onFinished);

    OnboardingView *window() const { return m_window; }

private:
    void finish();

    QPointer<OnboardingView> m_window;
};
