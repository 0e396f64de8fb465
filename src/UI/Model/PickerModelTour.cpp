// The guided tour: its step, the tab each step shows, and its end.
#include "UI/Model/PickerModel.h"

#include "Debug/DebugFlags.h"
#include "UI/Model/TourStep.h"

void PickerModel::startTour()
{
    setCaption(std::nullopt);
    setCaptionPreview(std::nullopt);
    setQuery(QString());
    setTourStep(0);
    const Tab before = m_tab;
    applyTourTab();
    // Already on the step's tab, no search ran: clear the previous query's
    // results too, and let the search field drop its old text.
    if (m_tab == before)
        runSearch(QString());
    setFocusToken(m_focusToken + 1);
}

void PickerModel::applyTourTab()
{
    const QList<TourStep> steps = TourStep::all();
    if (m_tourStep && *m_tourStep >= 0 && *m_tourStep < steps.size())
        switchTab(steps[*m_tourStep].tab);
}

void PickerModel::tourNext()
{
    if (!m_tourStep)
        return;
    if (*m_tourStep + 1 < TourStep::all().size()) {
        setTourStep(*m_tourStep + 1);
        applyTourTab();
    } else {
        endTour(true);
    }
}

void PickerModel::tourBack()
{
    if (!m_tourStep || *m_tourStep == 0)
        return;
    setTourStep(*m_tourStep - 1);
    applyTourTab();
}

void PickerModel::endTour(bool force)
{
    if (!m_tourStep)
        return;
    // A first tour ends only by going past its last step.
    if (!force && !DebugFlags::tourSeen())
        return;
    setTourStep(std::nullopt);
    DebugFlags::setTourSeen(true);
    switchTab(Tab::memes);
    setFocusToken(m_focusToken + 1);
}
