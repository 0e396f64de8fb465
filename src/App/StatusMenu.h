#pragma once
#include "Settings/DebugFlags.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class LoginItem;
class QMenu;
class Updater;
class UserCollections;

// The tray menu: every setting the user can change and every command outside
// the picker. It keeps nothing between openings: each opening reads a State
// and builds the whole menu from it, so a setting changed anywhere shows the
// next time. GUI thread only.
namespace StatusMenu {

// One imported collection as the menu lists it.
struct Collection
{
    QString id;
    QString name;
    int count = 0;
    int untagged = 0;
    QImage icon; // null: none
};

// What one opening shows.
struct State
{
    DebugFlags::HotKeyCombo hotKey;
    QList<Collection> collections; // oldest first
    bool launchAtLogin = false;
    bool shareUsage = false;
    bool stressIndex = false;
    bool activatingMode = false;
    bool semanticSearch = false;
    qint64 cacheMB = 500;
    int restoreDelayMs = 600;
    DragPayload dragPayload = DragPayload::b;
    PastePayload pastePayload = PastePayload::pngOnly;
    std::optional<QString> searchURL;
    bool showDebug = false;
    bool trusted = false;
    bool updates = false; // the updater has a controller
    std::optional<QString> pendingVersion;
    bool autoUpdate = false;

    // The settings, the collections (their records and icons read from disk
    // now), the login item and the updater as they are at this moment.
    static State current(const UserCollections &collections, const LoginItem &loginItem, const Updater &updater);
};

// What the items do. Items that carry a value hand it over as the item
// holds it.
struct Actions
{
    std::function<void()> showPicker, importCollection, openMine, retryTagging, recordHotKey, toggleLogin,
        toggleShare, deleteMyData, toggleStress, toggleActivating, toggleSemantic, openLog, clearCache, requestAX,
        resetPickerSize, clearUsageHistory, takeTour, openWelcome, checkForUpdates, toggleAutoUpdate, quit;
    std::function<void(int index)> setHotKey;
    std::function<void(int megabytes)> setCache;
    std::function<void(int ms)> setDelay;
    std::function<void(const QString &letter)> setDrag;
    std::function<void(const QString &name)> setPaste;
    std::function<void(const QString &id)> renameImported, deleteImported;
};

// Empties the menu (its submenus too) and fills it from the state.
void build(QMenu &menu, const State &state, const Actions &actions);

// A text from data as a menu title: "&" shows as itself, never as a mnemonic.
QString literalTitle(const QString &text);

}
