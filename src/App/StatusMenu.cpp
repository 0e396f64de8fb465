/*
 * Rebuilds the tray menu from a snapshot. State::current gathers the settings, collections, login
 * item and updater values into one State, and build then empties the menu and adds the items from
 * top to bottom, leaving the submenus to the helpers above it. The helpers create their items
 * through addItem or addValueItem, so an empty function in Actions gives a greyed item instead of
 * one that fails on a click. A click calls only the caller's function; the new value shows once
 * the menu is built from a fresh State.
 */
#include "App/StatusMenu.h"

#include "App/Updater.h"
#include "Data/UserCollections.h"
#include "Desktop/Accessibility.h"
#include "App/LoginItem.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QUrl>
#include <QVariant>

namespace {

// An item that runs fn; without fn nothing answers it, so it is disabled.
QAction *addItem(QMenu &menu, const QString &title, const std::function<void()> &fn)
{
    // The menu owns the action it creates here, so the clear() in empty deletes it before the next
    // build.
    QAction *action = menu.addAction(title);
    action->setEnabled(bool(fn));
    // The lambda keeps its own copy of fn, so the Actions passed to build need not outlive that
    // call. With the action as context, the connection ends when the action is deleted.
    if (fn)
        QObject::connect(action, &QAction::triggered, action, [fn] { fn(); });
    return action;
}

// Turns an item made by the other helpers into one with a check mark. The mark comes from the
// State, while Qt flips it by itself on a click, so it is the next build that brings it back in
// line with the stored setting.
QAction *checked(QAction *action, bool on)
{
    action->setCheckable(true);
    action->setChecked(on);
    return action;
}

// The mark and the enabling are independent: with on set but no fn, the item is greyed and still
// shows its check.
QAction *addCheckItem(QMenu &menu, const QString &title, bool on, const std::function<void()> &fn)
{
    return checked(addItem(menu, title, fn), on);
}

// An item carrying a value, which its action reads back from it.
template<typename T, typename Fn>
QAction *addValueItem(QMenu &menu, const QString &title, const T &value, const Fn &fn)
{
    // T is deduced from the value passed in, and the click reads the data back as that same T. The
    // type at the call must therefore suit the parameter of fn: an int index for setHotKey, a
    // QString id for renameImported.
    QAction *action = menu.addAction(title);
    action->setData(QVariant::fromValue(value));
    action->setEnabled(bool(fn));
    // The captured action pointer cannot dangle, since the connection is removed together with the
    // action.
    if (fn)
        QObject::connect(action, &QAction::triggered, action, [action, fn] { fn(action->data().value<T>()); });
    return action;
}

// Shown without user info: no credentials in a menu.
QString cloudSearchTitle(const std::optional<QString> &searchURL)
{
    if (!searchURL)
        return QStringLiteral("Cloud search: not configured");
    const QUrl url(*searchURL);
    const QString shown = url.isValid() ? url.adjusted(QUrl::RemoveUserInfo).toString() : *searchURL;
    // A query such as a=1&b=2 contains an ampersand, which the menu would swallow as a mnemonic
    // marker without the doubling.
    return QStringLiteral("Cloud search: ") + StatusMenu::literalTitle(shown);
}

// A collection "Cats & Co" with count 12 and untagged 3 gives "Cats && Co (12) · 3 not tagged",
// which the menu draws with a single ampersand. With untagged 0 the title ends after the bracket.
QString collectionTitle(const StatusMenu::Collection &c)
{
    QString title = StatusMenu::literalTitle(c.name) + QStringLiteral(" (") + QString::number(c.count) + QLatin1Char(')');
    if (c.untagged >= 1)
        title += QStringLiteral(" · ") + QString::number(c.untagged) + QStringLiteral(" not tagged");
    return title;
}

void addCollections(QMenu &menu, const StatusMenu::State &state, const StatusMenu::Actions &actions)
{
    // Each collection becomes a submenu of its own. Its items carry the id rather than the name or
    // the list position, so a click still means the same collection if the list has changed since
    // the menu was built.
    QMenu *sub = menu.addMenu(QStringLiteral("My collections"));
    bool untagged = false;
    for (const StatusMenu::Collection &c : state.collections) {
        QMenu *one = sub->addMenu(collectionTitle(c));
        if (!c.icon.isNull())
            one->setIcon(QIcon(QPixmap::fromImage(c.icon)));
        addValueItem(*one, QStringLiteral("Rename…"), c.id, actions.renameImported);
        addValueItem(*one, QStringLiteral("Delete…"), c.id, actions.deleteImported);
        untagged = untagged || c.untagged >= 1;
    }
    // One retry item serves all the collections and carries no id; it appears when at least one of
    // them has an untagged image.
    if (untagged) {
        sub->addSeparator();
        addItem(*sub, QStringLiteral("Retry tagging"), actions.retryTagging);
    }
}

void addHotKeys(QMenu &menu, const StatusMenu::State &state, const StatusMenu::Actions &actions)
{
    QMenu *sub = menu.addMenu(QStringLiteral("Hotkey"));
    const auto &presets = DebugFlags::HotKeyCombo::presets();
    bool preset = false;
    // The item carries the position in presets(), so whoever handles setHotKey must look the index
    // up in that same list.
    for (int i = 0; i < int(presets.size()); ++i) {
        const bool on = presets[size_t(i)] == state.hotKey;
        checked(addValueItem(*sub, presets[size_t(i)].label, i, actions.setHotKey), on);
        preset = preset || on;
    }
    // A hotkey that equals none of the presets would leave the submenu without a check mark, so it
    // gets an item of its own. That shortcut is already in force, so choosing the item changes no
    // setting and just opens the picker.
    if (!preset)
        addCheckItem(*sub, StatusMenu::literalTitle(state.hotKey.label) + QStringLiteral("  (custom)"), true,
                     actions.showPicker);
    sub->addSeparator();
    addItem(*sub, QStringLiteral("Record custom shortcut…"), actions.recordHotKey);
}

void addCacheLimits(QMenu &menu, const StatusMenu::State &state, const StatusMenu::Actions &actions)
{
    QMenu *sub = menu.addMenu(QStringLiteral("Image cache limit"));
    // The mark needs an exact match: 500 checks the middle item, while a stored 750 checks none of
    // the three.
    for (int mb : {100, 500, 2000})
        checked(addValueItem(*sub, QString::number(mb) + QStringLiteral(" MB"), mb, actions.setCache), state.cacheMB == mb);
}

void addDebug(QMenu &menu, const StatusMenu::State &state, const StatusMenu::Actions &actions)
{
    QMenu *sub = menu.addMenu(QStringLiteral("Debug / A-B tests"));
    addCheckItem(*sub, QStringLiteral("10,000-item stress index"), state.stressIndex, actions.toggleStress);
    addCheckItem(*sub, QStringLiteral("Activating panel (A/B)"), state.activatingMode, actions.toggleActivating);

    QMenu *drag = sub->addMenu(QStringLiteral("Drag payload"));
    // Each enum value is paired with its title. The item carries rawValue(payload) because setDrag
    // takes text, while the check mark compares the enum values themselves.
    const std::pair<DragPayload, QString> drags[] = {{DragPayload::a, QStringLiteral("A: file URL only")},
                                                     {DragPayload::b, QStringLiteral("B: file URL + PNG")},
                                                     {DragPayload::c, QStringLiteral("C: file promise")}};
    for (const auto &[payload, title] : drags)
        checked(addValueItem(*drag, title, DebugFlags::rawValue(payload), actions.setDrag), state.dragPayload == payload);

    QMenu *paste = sub->addMenu(QStringLiteral("Paste payload"));
    const std::pair<PastePayload, QString> pastes[] = {
        {PastePayload::pngOnly, QStringLiteral("PNG only")},
        {PastePayload::pngTiff, QStringLiteral("PNG + TIFF")},
        {PastePayload::fileURLPng, QStringLiteral("File URL + PNG")},
        {PastePayload::jpegOnly, QStringLiteral("JPEG only (smallest, fastest)")}};
    for (const auto &[payload, title] : pastes)
        checked(addValueItem(*paste, title, DebugFlags::rawValue(payload), actions.setPaste),
                state.pastePayload == payload);

    QMenu *delay = sub->addMenu(QStringLiteral("Clipboard restore delay"));
    // As with the cache limit, a delay outside this list, such as 450, leaves all three items
    // unchecked.
    for (int ms : {300, 600, 1000})
        checked(addValueItem(*delay, QString::number(ms) + QStringLiteral(" ms"), ms, actions.setDelay),
                state.restoreDelayMs == ms);

    addCheckItem(*sub, QStringLiteral("Semantic (hybrid) cloud search"), state.semanticSearch, actions.toggleSemantic);
    addItem(*sub, QStringLiteral("Open metrics log"), actions.openLog);
    addItem(*sub, QStringLiteral("Clear image cache"), actions.clearCache);
}

// Submenus are children of their parent menu, which clear() leaves alone.
void empty(QMenu &menu)
{
    // actions() returns a copy of the list, so deleting a submenu, which also takes its action out
    // of the menu, does not disturb the loop. The parent test leaves alone a submenu that belongs
    // to some other object.
    for (QAction *action : menu.actions())
        if (QMenu *sub = action->menu(); sub && sub->parent() == &menu) {
            empty(*sub);
            delete sub;
        }
    menu.clear();
}

}

// Turns "Q&A" into "Q&&A". Apply it once to each piece of data: a second pass would give four
// ampersands, and the menu would show two.
QString StatusMenu::literalTitle(const QString &text)
{
    QString title = text;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

StatusMenu::State StatusMenu::State::current(const UserCollections &collections, const LoginItem &loginItem,
                                             const Updater &updater)
{
    State state;
    state.hotKey = DebugFlags::hotKey();
    // The braces fill Collection in the order of its fields. count and untagged are both int, so
    // swapping them in the struct would still compile and show wrong numbers. A collection without
    // a preview gets a null image, which addCollections takes as no icon.
    for (const UserCollections::Listed &listed : collections.list())
        state.collections.append({listed.id, listed.name, listed.count, listed.untagged,
                                  collections.previewIcon(listed.id, 24).value_or(QImage())});
    state.launchAtLogin = loginItem.isEnabled();
    state.shareUsage = DebugFlags::shareUsage();
    state.stressIndex = DebugFlags::stressIndex();
    state.activatingMode = DebugFlags::activatingMode();
    state.semanticSearch = DebugFlags::semanticSearch();
    state.cacheMB = DebugFlags::cacheMB();
    state.restoreDelayMs = DebugFlags::restoreDelayMs();
    state.dragPayload = DebugFlags::dragPayload();
    state.pastePayload = DebugFlags::pastePayload();
    state.searchURL = DebugFlags::searchURL();
    state.showDebug = DebugFlags::showDebug();
    // Read anew for each State, so a permission granted or withdrawn while the program runs
    // changes the item's title at the next opening.
    state.trusted = Accessibility::isProcessTrusted();
    state.updates = updater.hasController();
    state.pendingVersion = updater.pendingVersion;
    state.autoUpdate = updater.automaticallyUpdates();
    return state;
}

void StatusMenu::build(QMenu &menu, const State &state, const Actions &actions)
{
    // Has to come first: the calls below only append, so without it each opening would add a
    // second set of items.
    empty(menu);
    addItem(menu, QStringLiteral("Show Picker (") + literalTitle(state.hotKey.label) + QLatin1Char(')'),
            actions.showPicker);
    addItem(menu, QStringLiteral("Import collection…"), actions.importCollection);
    addItem(menu, QStringLiteral("My Genmoji…"), actions.openMine);
    if (!state.collections.isEmpty())
        addCollections(menu, state, actions);
    menu.addSeparator();
    addHotKeys(menu, state, actions);
    addCheckItem(menu, QStringLiteral("Launch at login"), state.launchAtLogin, actions.toggleLogin);
    addCheckItem(menu, QStringLiteral("Share anonymous usage (query → pick)"), state.shareUsage, actions.toggleShare);
    addItem(menu, QStringLiteral("Delete my data on our server…"), actions.deleteMyData);
    // This line only informs, so it is disabled and has no function behind it.
    if (state.showDebug)
        menu.addAction(cloudSearchTitle(state.searchURL))->setEnabled(false);
    addCacheLimits(menu, state, actions);
    if (state.showDebug) {
        menu.addSeparator();
        addDebug(menu, state, actions);
    }
    menu.addSeparator();
    // Only the title depends on the permission; both forms call requestAX, so the item stays
    // usable after the grant.
    addItem(menu,
            state.trusted ? QStringLiteral("Accessibility: granted ✓")
                          : QStringLiteral("Grant Accessibility (needed for paste)…"),
            actions.requestAX);
    addItem(menu, QStringLiteral("Reset picker size"), actions.resetPickerSize);
    addItem(menu, QStringLiteral("Clear recent and most used…"), actions.clearUsageHistory);
    addItem(menu, QStringLiteral("Take the tour…"), actions.takeTour);
    addItem(menu, QStringLiteral("Welcome / setup…"), actions.openWelcome);
    // A known pending version changes only the title: "Install update 2.1…" and "Check for
    // Updates…" both run checkForUpdates.
    if (state.updates) {
        addItem(menu,
                state.pendingVersion
                    ? QStringLiteral("Install update ") + literalTitle(*state.pendingVersion) + QStringLiteral("…")
                    : QStringLiteral("Check for Updates…"),
                actions.checkForUpdates);
        addCheckItem(menu, QStringLiteral("Install updates automatically"), state.autoUpdate, actions.toggleAutoUpdate);
    }
    addItem(menu, QStringLiteral("Quit"), actions.quit);
}
