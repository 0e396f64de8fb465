#include "UI/Windows/OnboardingWindow.h"

#include "Debug/DebugFlags.h"
#include "UI/Windows/OnboardingView.h"
#include "UI/Kit/WindowPlacement.h"

OnboardingWindow::OnboardingWindow(QObject *parent) : QObject(parent) {}

OnboardingWindow::~OnboardingWindow()
{
    delete m_window.data();
}

void OnboardingWindow::show(std::function<void()> onChangeHotKey, std::function<void(bool)> onFinished)
{
    if (m_window) {
        WindowPlacement::front(m_window);
        return;
    }
    QPointer<OnboardingWindow> self(this);
    auto done = [self, onFinished = std::move(onFinished)](bool value) {
        if (self)
            self->finish();
        if (onFinished)
            onFinished(value);
    };
    m_window = new OnboardingView(onChangeHotKey ? std::move(onChangeHotKey) : [] {}, std::move(done));
    WindowPlacement::centre(m_window);
    WindowPlacement::front(m_window);
}

void OnboardingWindow::finish()
{
    DebugFlags::setOnboarded(true);
    // The view is in its own button's click: it goes once that returned.
    if (OnboardingView *view = m_window) {
        m_window = nullptr;
        view->hide();
        view->deleteLater();
    }
}
