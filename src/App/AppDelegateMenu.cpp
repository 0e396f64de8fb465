// The tray menu's wiring and the settings actions it runs.
#include "App/AppDelegate.h"

#include "App/Updater.h"
#include "Debug/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "UI/Windows/AccessibilityGuide.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

namespace {

// The one operation of the four toggles: the negation of what is stored,
// announced by the setter.
void toggle(bool (*get)(), bool (*set)(bool))
{
    set(!get());
}

// Turns the raw text of a menu choice back into its enum value by comparing it with the raw value
// of each case given. Text that matches none gives nullopt, and the callers then leave the setting
// as it is.
template<typename Payload>
std::optional<Payload> parsed(const QString &raw, std::initializer_list<Payload> cases)
{
    // The list must name each value the menu offers: one left out here could be clicked without
    // effect.
    for (Payload p : cases)
        if (DebugFlags::rawValue(p) == raw)
            return p;
    return std::nullopt;
}

}

void AppDelegate::buildMenu(QMenu &menu)
{
    // The state is read anew on each call. createStatusItem calls this whenever the menu is about
    // to show, so the menu follows settings changed elsewhere.
    StatusMenu::build(menu, StatusMenu::State::current(*m_userCollections, m_loginItem, updater()), menuActions());
}

// The actions live in the delegate's own menu, which cannot outlive it.
StatusMenu::Actions AppDelegate::menuActions()
{
    StatusMenu::Actions a;
    a.showPicker = [this] { showPanelNow(); };
    a.importCollection = [this] { m_commands->importCollection(); };
    a.retryTagging = [this] { m_commands->retryTagging(); };
    a.renameImported = [this](const QString &id) { m_commands->renameImported(id); };
    a.deleteImported = [this](const QString &id) { m_commands->deleteImported(id); };
    a.deleteMyData = [this] { m_commands->deleteMyData(); };
    a.openMine = [this] { openMine(); };
    a.recordHotKey = [this] { recordHotKey(); };
    a.setHotKey = [this](int index) {
        const auto &presets = DebugFlags::HotKeyCombo::presets();
        // The index counts in the order of presets(). It is checked while still signed, since -1
        // cast to size_t would become a huge position.
        if (index >= 0 && index < int(presets.size()))
            chooseHotKey(presets[size_t(index)]);
    };
    a.toggleLogin = [this] { toggleLogin(); };
    // The four toggles capture nothing, as they work on DebugFlags alone; what follows from a
    // change is left to whoever hears the setter's announcement.
    a.toggleShare = [] { toggle(DebugFlags::shareUsage, DebugFlags::setShareUsage); };
    a.toggleStress = [] { toggle(DebugFlags::stressIndex, DebugFlags::setStressIndex); };
    a.toggleActivating = [] { toggle(DebugFlags::activatingMode, DebugFlags::setActivatingMode); };
    a.toggleSemantic = [] { toggle(DebugFlags::semanticSearch, DebugFlags::setSemanticSearch); };
    a.setCache = [this](int megabytes) {
        // The new size is stored before the store is asked to trim.
        DebugFlags::setCacheMB(megabytes);
        m_store.trimFullCache();
    };
    a.setDelay = [](int ms) { DebugFlags::setRestoreDelayMs(ms); };
    a.setDrag = [](const QString &letter) {
        if (const auto payload = parsed(letter, {DragPayload::a, DragPayload::b, DragPayload::c}))
            DebugFlags::setDragPayload(*payload);
    };
    a.setPaste = [](const QString &name) {
        if (const auto payload = parsed(name, {PastePayload::pngOnly, PastePayload::pngTiff, PastePayload::fileURLPng,
                                               PastePayload::jpegOnly}))
            DebugFlags::setPastePayload(*payload);
    };
    a.openLog = [] { QDesktopServices::openUrl(QUrl::fromLocalFile(Metrics::url())); };
    a.clearCache = [this] { m_store.clearCache(); };
    a.requestAX = [] { AccessibilityGuide::show(); };
    a.resetPickerSize = [this] { m_controller->resetSize(); };
    a.clearUsageHistory = [this] { clearUsageHistory(); };
    a.takeTour = [this] { takeTour(); };
    a.openWelcome = [this] { showOnboarding(); };
    a.checkForUpdates = [this] { updater().checkForUpdates(); };
    // Reads the updater's present value at the click, not the one the menu was built with.
    a.toggleAutoUpdate = [this] { updater().setAutomaticallyUpdates(!updater().automaticallyUpdates()); };
    a.quit = [this] { quit(); };
    return a;
}

void AppDelegate::toggleLogin()
{
    // The item's state at the click decides the direction. Both calls return an error text on
    // failure and nothing on success, so only a failure shows a toast.
    const auto error = m_loginItem.isEnabled() ? m_loginItem.unregisterItem() : m_loginItem.registerItem();
    if (error)
        Toast::show(QStringLiteral("Launch at login failed: ") + *error, 4);
}

void AppDelegate::clearUsageHistory()
{
    const Dialogs::Alert alert(
        QStringLiteral("Clear recent and most used?"),
        QStringLiteral("Forgets which memes you used and how often. Favorites and your imported collections stay."),
        {QStringLiteral("Clear"), QStringLiteral("Cancel")});
    // Button 0 is Clear, the first in the list above; with any other answer the history stays.
    if (m_dialogs.run(alert).button != 0)
        return;
    m_userData.clearHistory();
    // The results on show may still be ordered by the history just cleared, so the window goes
    // back to one page and the same query runs again.
    PickerModel &model = m_controller->model();
    model.setWindow(PickerModel::pageWindow);
    model.runSearch(model.query());
}

void AppDelegate::quit()
{
    // The user data keeps its last picks as the program ends; exit(), as a
    // window that refuses to close (the welcome window) must not keep it running.
    QCoreApplication::exit(0);
}
