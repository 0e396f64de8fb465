#pragma once
#include "App/CollectionCommands.h"
#include "App/Dialogs.h"
#include "App/StartOptions.h"
#include "App/StatusMenu.h"
#include "Data/Learning.h"
#include "Data/MineLibrary.h"
#include "Data/UserCollections.h"
#include "Data/UserData.h"
#include "Settings/DebugFlags.h"
#include "HotKey/HotKey.h"
#include "App/LoginItem.h"
#include "Search/CollectionInfo.h"
#include "Search/Meme.h"
#include "Store/MemeStore.h"
#include "UI/Windows/HotKeyRecorder.h"
#include "UI/Mine/MineImportWindow.h"
#include "UI/Windows/OnboardingWindow.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class LocalIndex;
class PanelController;
class QMenu;
class QSystemTrayIcon;
class Updater;

// The program: owns every long-lived service, starts them in order, wires the
// hot key, the tray icon and the picker to each other, and loads the
// catalogue and the collections. GUI thread only.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    using Instant = std::chrono::steady_clock::time_point;

    // arguments: the command line as given, before Qt took its own options.
    explicit AppDelegate(QStringList arguments, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The start-up, once the event loop runs.
    void applicationDidFinishLaunching();
    // Another start of the program asked this one to come forward.
    void applicationShouldHandleReopen();
    // A later start handed its options over: the panel, with its query, and
    // the welcome window as that start asked.
    void reopen(const StartOptions &options);

    void registerHotKey();
    void togglePanel(Instant at);
    // Shows the panel with the guided tour at its first step: the greeting,
    // the welcome window's last button and the tray menu start it here.
    void takeTour();
    void settingsDidChange();
    // A combination the user chose (menu, recorder): stored, and registered
    // even when it was refused earlier.
    void chooseHotKey(const DebugFlags::HotKeyCombo &combo);
    // Hands the hot key to the recorder: released meanwhile, so its keys
    // reach the recording; the recorded one is stored, or the old one held
    // again when the recording was cancelled.
    void recordHotKey();
    void hotKeyRecorded(const std::optional<DebugFlags::HotKeyCombo> &combo);
    HotKeyRecorder &recorder() { return m_recorder; }

    // The welcome window; when the user is done with it, the panel and the
    // tour.
    void showOnboarding();
    void finishOnboarding(bool share);
    OnboardingWindow &onboarding() { return m_onboarding; }

    // The "My Genmoji" window, over the panel, and its change callback: the
    // picker gets the library's items again.
    void openMine();
    void refreshMine();
    MineImportWindow &mineWindow() { return m_mineWindow; }

    // Loading. The index opens and its records load on a worker; the panel
    // shows its loading state until they are in.
    void reloadIndex();
    // How an index file is opened (tests slow it down).
    std::function<std::shared_ptr<LocalIndex>(const QString &path)> openIndex;
    void reloadCollections();
    void applyCollections();
    // Decodes of server files not yet handed back; for tests.
    int collectionDecodesRunning() const { return m_collectionDecodesRunning; }

    PanelController *controller() const { return m_controller.get(); }
    // The collection commands, there once launching finished.
    CollectionCommands *commands() const { return m_commands.get(); }
    MemeStore &store() { return m_store; }
    UserData &userData() { return m_userData; }
    const std::optional<DebugFlags::HotKeyCombo> &registeredHotKey() const { return m_registeredHotKey; }
    const std::optional<DebugFlags::HotKeyCombo> &refusedHotKey() const { return m_refusedHotKey; }
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    LoginItem &loginItem() { return m_loginItem; }

    // Tray menu actions of their own; the menu's other items call the
    // operations above and the collection commands.
    void toggleLogin();
    void clearUsageHistory();
    void quit();
    // The update adapter, made at the first call.
    Updater &updater();
    // Whether a held update may be installed now.
    bool isIdleForUpdate(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    // The toast when the hot key cannot be had at all: a session without X11.
    static QString noGlobalKeysText();
    // The toast when the settings file could not be read at start.
    static QString badSettingsText();

private:
    using Clock = std::chrono::steady_clock;
    // A file of the application's data folder.
    static QString appFile(const QString &name);
    void createStatusItem();
    void buildMenu(QMenu &menu);
    StatusMenu::Actions menuActions();
    void popUpMenuAtMouse();
    void checkStatusItemVisible();
    void greet();
    void showPanelNow();
    void searchFromCommandLine(const QString &text);
    void indexOpened(quint64 load, const QString &path, bool stress, std::shared_ptr<LocalIndex> index,
                     std::shared_ptr<const MemeCatalogue> cached, std::optional<QString> stored);
    void startCatalogueDownload(bool stress, std::optional<QString> storedSignature, std::shared_ptr<LocalIndex> index);
    void indexLoaded(std::shared_ptr<const MemeCatalogue> memes, std::optional<QString> signature, bool stress,
                     std::optional<QString> storedSignature, std::shared_ptr<LocalIndex> index);
    void startCollectionsDownload();
    void collectionsLoaded(std::optional<QByteArray> collections, std::optional<QByteArray> stickers);
    void decodeServerFiles(QByteArray collections, QByteArray stickers, bool keep);
    void retryFailedLoads();

    const QStringList m_arguments;
    MemeStore m_store;
    UserData m_userData;
    Learning m_learning;
    std::unique_ptr<PanelController> m_controller;
    HotKey m_hotKey;
    HotKeyRecorder m_recorder;
    OnboardingWindow m_onboarding;
    QSystemTrayIcon *m_statusItem = nullptr;
    std::unique_ptr<QMenu> m_menu;
    std::shared_ptr<LocalIndex> m_localIndex;
    std::optional<bool> m_loadedStress;
    // Counts index openings: only the newest one's result is used.
    quint64 m_indexLoads = 0;
    std::optional<DebugFlags::HotKeyCombo> m_registeredHotKey;
    // The last combination the system refused in this process: the settings
    // observer does not try it again by itself.
    std::optional<DebugFlags::HotKeyCombo> m_refusedHotKey;
    std::unique_ptr<Updater> m_updater;
    MineLibrary m_mineLibrary;
    MineImportWindow m_mineWindow;
    QList<CollectionInfo> m_adminCollections;
    QList<Meme> m_adminStickers;
    // Shared with the import and tagging jobs, which may outlive a quit.
    std::shared_ptr<UserCollections> m_userCollections = std::make_shared<UserCollections>();
    QtDialogs m_dialogs;
    std::unique_ptr<CollectionCommands> m_commands;
    LoginItem m_loginItem;

    // One index per file for the whole process: two connections writing one
    // file would fail each other's rebuilds.
    QHash<QString, std::shared_ptr<LocalIndex>> m_indexes;
    // Kept server files as last read or stored, to compare answers with.
    std::optional<QByteArray> m_keptCollections;
    std::optional<QByteArray> m_keptStickers;
    // Counts collection builds: only the newest reaches the picker.
    quint64 m_collectionsGeneration = 0;
    // Counts decodes of server files, kept or downloaded: none older than
    // the one applied replaces it.
    quint64 m_collectionDecodes = 0;
    quint64 m_appliedCollectionDecode = 0;
    int m_collectionDecodesRunning = 0;
    // Loads that failed for want of the server, asked again at the next show.
    bool m_catalogueFailed = false;
    bool m_collectionsFailed = false;
    bool m_catalogueLoading = false;
    bool m_collectionsLoading = false;
    bool m_trayMissingShown = false;
    bool m_indexReadOnlyShown = false;
};
