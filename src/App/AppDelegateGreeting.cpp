// The greeting at start: the welcome window, the tour, or the panel.
#include "App/AppDelegate.h"

#include "Desktop/Accessibility.h"
#include "Panel/PanelController.h"
#include "Platform/Dispatch.h"
#include "UI/Windows/AccessibilityGuide.h"

#include <QPointer>

// Picks one of three openings: the welcome window if onboarding is not done or an argument asks
// for it, the tour if it was not seen yet, else the panel. The end of the welcome window also
// leads to takeTour, which shows the panel before it starts the tour on the model. In the last
// case the accessibility guide follows the panel when the process is not trusted.
void AppDelegate::greet()
{
    if (!DebugFlags::onboarded() || StartOptions::fromArguments(m_arguments).onboarding) {
        showOnboarding();
        return;
    }
    if (!DebugFlags::tourSeen()) {
        Dispatch::after(600, this, [this] { takeTour(); });
        return;
    }
    const bool trusted = Accessibility::isProcessTrusted();
    Dispatch::after(600, this, [this, trusted] {
        // A panel the user opened meanwhile keeps what they typed.
        if (!m_controller->isVisible())
            showPanelNow();
        if (!trusted)
            Dispatch::after(800, nullptr, [] { AccessibilityGuide::showIfDue(); });
    });
}

void AppDelegate::showOnboarding()
{
    QPointer<AppDelegate> self(this);
    m_onboarding.show(
        [self] {
            if (self)
                self->recordHotKey();
        },
        [self](bool share) {
            if (self)
                self->finishOnboarding(share);
        });
}

void AppDelegate::finishOnboarding(bool)
{
    takeTour();
}

void AppDelegate::takeTour()
{
    showPanelNow();
    m_controller->model().startTour();
}
