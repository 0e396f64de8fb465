// The panel: shown, toggled, searched from a second start; the window over it.
#include "App/AppDelegate.h"

#include "Panel/PanelController.h"

#include <QPointer>

// Shows, hides and searches the panel for the tray, the hot key and a second start. Both ways of
// showing it, showPanelNow and togglePanel, first call retryFailedLoads, so opening the panel is
// also what repeats a failed download.
void AppDelegate::showPanelNow()
{
    retryFailedLoads();
    m_controller->show(Clock::now());
}

void AppDelegate::applicationShouldHandleReopen()
{
    reopen({});
}

void AppDelegate::reopen(const StartOptions &options)
{
    if (!m_controller)
        return;
    // A plain second start shows the panel. With onboarding alone only the welcome window opens,
    // and a query is then not searched; with show as well, both open.
    if (options.show || !options.onboarding) {
        showPanelNow();
        if (options.query)
            searchFromCommandLine(*options.query);
    }
    if (options.onboarding)
        showOnboarding();
}

void AppDelegate::searchFromCommandLine(const QString &text)
{
    PickerModel &model = m_controller->model();
    model.setWindow(PickerModel::pageWindow);
    model.runSearch(text, Clock::now());
    // The field shows what was searched, as after any search the shell starts.
    model.setFocusToken(model.focusToken() + 1);
}

void AppDelegate::togglePanel(Instant at)
{
    if (m_controller->isVisible()) {
        m_controller->hide();
        return;
    }
    retryFailedLoads();
    m_controller->show(at);
}

void AppDelegate::openMine()
{
    // The panel is hidden first so that it does not cover the window.
    if (m_controller)
        m_controller->hide();
    QPointer<AppDelegate> self(this);
    m_mineWindow.show(m_mineLibrary, [self] {
        if (self)
            self->refreshMine();
    });
}

void AppDelegate::refreshMine()
{
    if (m_controller)
        m_controller->model().setMine(m_mineLibrary.memes());
}
