#include "App/AppDelegate.h"

#include "App/Updater.h"

#include "EventLog/Metrics.h"
#include "Insert/Toast.h"
#include "Panel/PanelController.h"
#include "Panel/PickerPanel.h"
#include "Desktop/Accessibility.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Platform/Dispatch.h"
#include "Platform/Elapsed.h"
#include "Platform/Info.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"
#include "Search/CollectionIndex.h"
#include "Search/LocalIndex.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "UI/Picker/GridGeometry.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>

#include <malloc.h>

namespace {

using Clock = std::chrono::steady_clock;

const QString kLoadFailed = QStringLiteral("Index failed to load. Is the server running?");
constexpr qint64 kKeptFileCap = 64 * 1024 * 1024;

QString appFile(const QString &name)
{
    return QDir(Paths::appSupport()).filePath(name);
}

// What loading a catalogue freed (its decoding, the index's building, on
// several threads) stays with the allocator until handed back: tens of
// megabytes for a large catalogue.
void returnFreedMemory()
{
#ifdef __GLIBC__
    Dispatch::async(Dispatch::QoS::utility, [] { malloc_trim(0); });
#endif
}

std::optional<QByteArray> readKept(const QString &path)
{
    return LocalFile::read(path, kKeptFileCap);
}

PickerModel::IndexSearch searchOf(const std::shared_ptr<LocalIndex> &index)
{
    return [index](const SearchText &query, int limit) { return index->search(query, limit); };
}

QString rectText(const QRect &r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}

AppDelegate::AppDelegate(QStringList arguments, QObject *parent)
    : QObject(parent)
    , openIndex(&LocalIndex::open)
    , m_arguments(std::move(arguments))
{
}

AppDelegate::~AppDelegate()
{
    delete m_statusItem;
}

QString AppDelegate::noGlobalKeysText()
{
    return QStringLiteral("This session has no global shortcuts. Bind “quodlin --show” to a shortcut in your "
                          "desktop's keyboard settings: it opens the panel.");
}

QString AppDelegate::badSettingsText()
{
    return QStringLiteral("Your settings could not be read, so Gorvane uses its defaults. The old file is kept "
                          "beside the new one.");
}

// ---- start-up

void AppDelegate::applicationDidFinishLaunching()
{
    // Thumbnails decoded no larger than the grid's tiles draw them.
    qreal pixelRatio = 1;
    for (const QScreen *screen : QGuiApplication::screens())
        pixelRatio = std::max(pixelRatio, screen->devicePixelRatio());
    m_store.thumbnailSide = int(std::ceil(GridGeometry::itemSide * pixelRatio));
    m_controller = std::make_unique<PanelController>(m_store, m_userData, m_learning);
    QPointer<AppDelegate> self(this);
    m_commands = std::make_unique<CollectionCommands>(m_userCollections, *m_controller, m_dialogs, [self] {
        if (self)
            self->applyCollections();
    });
    m_controller->model().onImport = [self] {
        if (self && self->m_commands)
            self->m_commands->importCollection();
    };
    m_hotKey.onPress = [self](Instant at) {
        if (self)
            self->togglePanel(at);
    };
    m_controller->model().onChangeHotKey = [self] {
        if (self)
            self->recordHotKey();
    };
    registerHotKey();
    createStatusItem();
    for (int ms : {1500, 6000})
        Dispatch::after(ms, this, [this] { checkStatusItemVisible(); });
    connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange, this,
            &AppDelegate::settingsDidChange, Qt::QueuedConnection);

    m_controller->model().onShowMenu = [self] {
        if (self)
            self->popUpMenuAtMouse();
    };
    m_controller->model().onImportMine = [self] {
        if (self)
            self->openMine();
    };
    m_controller->model().setMine(m_mineLibrary.memes());
    reloadIndex();
    reloadCollections();
    m_learning.start();
    m_store.trimFullCache();
    if (Defaults::standard().takeBadFileNotice())
        Toast::show(badSettingsText(), 6);

    updater().isIdle = [self] { return self && self->isIdleForUpdate(); };
    const bool quietRelaunch = Updater::takeQuietRelaunch();
    if (quietRelaunch) {
        const QJsonValue version = Info::value(QStringLiteral("CFBundleShortVersionString"));
        const QString text = QStringLiteral("Gorvane updated to ") + (version.isString() ? version.toString() : QString())
            + QLatin1Char('.');
        Dispatch::after(1000, this, [text] { Toast::show(text, 3); });
    }
    if (!Accessibility::isProcessTrusted())
        Metrics::log(QStringLiteral("accessibility"), {{"trusted", false}});

    const qsizetype show = m_arguments.indexOf(QStringLiteral("--show"));
    if (show >= 0) {
        Dispatch::after(1000, this, [this] { showPanelNow(); });
        const qsizetype query = m_arguments.indexOf(QStringLiteral("--query"));
        if (query >= 0 && query + 1 < m_arguments.size()) {
            const QString text = m_arguments[query + 1];
            Dispatch::after(2000, this, [this, text] { searchFromCommandLine(text); });
        }
    }
    if (quietRelaunch && DebugFlags::onboarded() && DebugFlags::tourSeen())
        return;
    if (show >= 0 && !m_arguments.contains(QStringLiteral("--onboarding")) && DebugFlags::onboarded())
        return;
    greet();
}

Updater &AppDelegate::updater()
{
    if (!m_updater)
        m_updater = std::make_unique<Updater>();
    return *m_updater;
}

bool AppDelegate::isIdleForUpdate(const QDateTime &now) const
{
    // A restart would cut an import or a tagging retry off halfway, or take
    // the welcome window away from the user, reopened from the tray.
    return m_controller && !m_controller->isVisible() && m_controller->lastHidden().msecsTo(now) > 30000
        && DebugFlags::onboarded() && DebugFlags::tourSeen() && !(m_commands && m_commands->importing())
        && !m_onboarding.window();
}

void AppDelegate::greet()
{
    if (!DebugFlags::onboarded() || m_arguments.contains(QStringLiteral("--onboarding"))) {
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

void AppDelegate::showPanelNow()
{
    retryFailedLoads();
    m_controller->show(Clock::now());
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (m_controller)
        showPanelNow();
}

void AppDelegate::reopen(const StartOptions &options)
{
    if (!m_controller)
        return;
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

// ---- the hot key

namespace {

// The toast after the system refused the setting: the fallback now in force,
// or that there is none.
QString hotKeyRefusedText(const DebugFlags::HotKeyCombo &refused, const DebugFlags::HotKeyCombo &fallback,
                          bool fallbackTaken)
{
    if (fallbackTaken)
        return QStringLiteral("The system refused ") + refused.label + QStringLiteral(". Using ") + fallback.label
             + QStringLiteral(" instead.");
    const QString what = fallback == refused ? refused.label : refused.label + QStringLiteral(" and ") + fallback.label;
    return QStringLiteral("The system refused ") + what
         + QStringLiteral(". No shortcut is set: record one from the tray menu, Hotkey › Record custom shortcut…");
}

}

void AppDelegate::registerHotKey()
{
    const DebugFlags::HotKeyCombo setting = DebugFlags::hotKey();
    const bool grabs = HotKey::available();
    const bool ok = grabs && m_hotKey.registerKey(setting.keyCode, setting.modifiers);
    Metrics::log(QStringLiteral("hotkey_registered"), {{"ok", ok}, {"combo", setting.label}});
    if (ok) {
        m_registeredHotKey = setting;
        m_refusedHotKey.reset();
        return;
    }
    m_refusedHotKey = setting;
    if (!grabs) {
        // No fallback can be had either: the panel opens from a second start.
        Toast::show(noGlobalKeysText(), 8);
        return;
    }
    const DebugFlags::HotKeyCombo fallback = m_registeredHotKey.value_or(DebugFlags::HotKeyCombo{});
    // The refused combination is no fallback: it would be refused again.
    const bool fellBack = !(fallback == setting) && m_hotKey.registerKey(fallback.keyCode, fallback.modifiers);
    if (fellBack) {
        m_registeredHotKey = fallback;
    } else {
        m_refusedHotKey = fallback;
        SystemLog::line(QStringLiteral("no hot key: %1 was refused too").arg(fallback.label));
    }
    Toast::show(hotKeyRefusedText(setting, fallback, fellBack), fellBack ? 4 : 8);
    if (!(fallback == setting))
        DebugFlags::setHotKey(fallback);
}

void AppDelegate::chooseHotKey(const DebugFlags::HotKeyCombo &combo)
{
    m_refusedHotKey.reset();
    if (DebugFlags::hotKey() == combo && m_registeredHotKey == combo)
        return;
    if (DebugFlags::hotKey() == combo)
        registerHotKey();
    else
        DebugFlags::setHotKey(combo);
}

void AppDelegate::recordHotKey()
{
    QPointer<AppDelegate> self(this);
    // Released after the recorder started: starting cancels a running
    // recording, whose completion takes the hot key back.
    m_recorder.record([self](std::optional<DebugFlags::HotKeyCombo> combo) {
        if (self)
            self->hotKeyRecorded(combo);
    });
    m_hotKey.unregister();
}

void AppDelegate::hotKeyRecorded(const std::optional<DebugFlags::HotKeyCombo> &combo)
{
    if (!combo || *combo == DebugFlags::hotKey()) {
        registerHotKey();
        return;
    }
    m_refusedHotKey.reset();
    DebugFlags::setHotKey(*combo);
}

void AppDelegate::settingsDidChange()
{
    if (!m_loadedStress || *m_loadedStress != DebugFlags::stressIndex())
        reloadIndex();
    if (m_recorder.isRecording())
        return; // the recording's end registers
    const DebugFlags::HotKeyCombo setting = DebugFlags::hotKey();
    if (m_registeredHotKey != setting && m_refusedHotKey != setting)
        registerHotKey();
}

// ---- the tray icon

void AppDelegate::createStatusItem()
{
    m_statusItem = new QSystemTrayIcon;
    QIcon icon(QStringLiteral(":/menubar.png"));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("face-smile"));
    m_statusItem->setIcon(icon);
    m_statusItem->setToolTip(QStringLiteral("Gorvane"));
    m_menu = std::make_unique<QMenu>();
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { buildMenu(*m_menu); });
    // The menu took the keyboard from a panel it opened over: give it back.
    connect(m_menu.get(), &QMenu::aboutToHide, this, [this] {
        Dispatch::main([self = QPointer<AppDelegate>(this)] {
            if (self && self->m_controller->isVisible())
                self->m_controller->panel().present();
        });
    });
    buildMenu(*m_menu); // some trays read the menu before it first opens
    m_statusItem->setContextMenu(m_menu.get());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            showPanelNow();
    });
    m_statusItem->show();
}

void AppDelegate::openMine()
{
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

void AppDelegate::popUpMenuAtMouse()
{
    m_menu->popup(QCursor::pos());
}

void AppDelegate::checkStatusItemVisible()
{
    const bool hidden = !QSystemTrayIcon::isSystemTrayAvailable();
    Metrics::log(QStringLiteral("status_item"),
                 {{"frame", rectText(m_statusItem->geometry())}, {"hidden", hidden}, {"notch", 0}});
    if (hidden && !m_trayMissingShown) {
        m_trayMissingShown = true;
        Toast::show(QStringLiteral("There is no system tray, so the Gorvane icon is hidden. Start Gorvane again to "
                                   "open the panel, or use ⋯ in the panel for the menu."),
                    6);
    }
}

// ---- the catalogue

void AppDelegate::reloadIndex()
{
    const bool stress = DebugFlags::stressIndex();
    m_loadedStress = stress;
    const QString path = appFile(stress ? QStringLiteral("index_stress.sqlite") : QStringLiteral("index.sqlite"));
    const quint64 load = ++m_indexLoads;
    QPointer<AppDelegate> self(this);
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [self, load, path, stress, open = openIndex, index = m_indexes.value(path)]() mutable {
        if (!index)
            index = open(path);
        std::shared_ptr<const MemeCatalogue> cached;
        std::optional<QString> stored;
        if (index) {
            stored = index->signature();
            cached = index->loadCached();
        }
        Dispatch::main([self, load, path, stress, index, cached, stored] {
            if (self)
                self->indexOpened(load, path, stress, index, cached, stored);
        });
    });
}

void AppDelegate::indexOpened(quint64 load, const QString &path, bool stress, std::shared_ptr<LocalIndex> index,
                              std::shared_ptr<const MemeCatalogue> cached, std::optional<QString> stored)
{
    if (load != m_indexLoads)
        return; // a newer reload is on its way
    if (!index) {
        SystemLog::line(QStringLiteral("could not open local index"));
        return;
    }
    m_indexes.insert(path, index);
    m_localIndex = index;
    if (index->readOnly() && !m_indexReadOnlyShown) {
        m_indexReadOnlyShown = true;
        Toast::show(QStringLiteral("The disk is full. Gorvane searches the memes it has and takes in new ones when "
                                   "there is room again."),
                    6);
    }
    if (cached) {
        m_controller->model().setIndex(searchOf(index), cached);
        Metrics::log(QStringLiteral("index_loaded"), {{"count", qint64(cached->size())}, {"stress", stress},
                                                      {"source", "disk"}});
        returnFreedMemory();
    } else {
        // A signature without records would match the server's catalogue
        // and leave nothing to show: such an index is rebuilt.
        stored.reset();
    }
    startCatalogueDownload(stress, stored, index);
}

void AppDelegate::startCatalogueDownload(bool stress, std::optional<QString> storedSignature,
                                         std::shared_ptr<LocalIndex> index)
{
    m_catalogueFailed = false;
    m_catalogueLoading = true;
    QPointer<AppDelegate> self(this);
    m_store.loadIndex(
        stress,
        [self, stress, storedSignature, index](std::shared_ptr<const MemeCatalogue> memes,
                                               std::optional<QString> signature) {
            if (self)
                self->indexLoaded(std::move(memes), std::move(signature), stress, storedSignature, index);
        },
        storedSignature);
}

void AppDelegate::indexLoaded(std::shared_ptr<const MemeCatalogue> memes, std::optional<QString> signature, bool stress,
                              std::optional<QString> storedSignature, std::shared_ptr<LocalIndex> index)
{
    if (!m_loadedStress || *m_loadedStress != stress)
        return;
    m_catalogueLoading = false;
    PickerModel &model = m_controller->model();
    // The stored catalogue came from these very bytes (not decoded again).
    if (storedSignature && signature == storedSignature) {
        returnFreedMemory();
        return;
    }
    if (!memes || !signature) {
        m_catalogueFailed = true;
        if (!model.hasIndex()) {
            model.setResults({});
            model.setStatus(kLoadFailed);
        }
        return;
    }
    QPointer<AppDelegate> self(this);
    const Clock::time_point start = Clock::now();
    Dispatch::async(Dispatch::QoS::userInitiated,
                    [self, index, memes = std::move(memes), signature = *signature, stress, start] {
        const bool ok = index->rebuild(*memes, signature);
        Dispatch::main([self, index, memes, stress, start, ok] {
            if (!self || self->m_loadedStress != stress)
                return;
            PickerModel &model = self->m_controller->model();
            if (!ok) {
                SystemLog::line(QStringLiteral("local index rebuild failed"));
                self->m_catalogueFailed = true;
                if (!model.hasIndex())
                    model.setStatus(kLoadFailed);
                return;
            }
            model.setIndex(searchOf(index), memes);
            Metrics::log(QStringLiteral("index_loaded"), {{"count", qint64(memes->size())},
                                                          {"stress", stress},
                                                          {"source", "server"},
                                                          {"rebuild_ms", Elapsed::msSince(start)}});
            returnFreedMemory();
        });
    });
}

void AppDelegate::retryFailedLoads()
{
    if (m_catalogueFailed && !m_catalogueLoading && m_localIndex && m_loadedStress) {
        const bool shown = m_controller->model().hasIndex();
        startCatalogueDownload(*m_loadedStress, shown ? m_localIndex->signature() : std::nullopt, m_localIndex);
    }
    if (m_collectionsFailed && !m_collectionsLoading)
        startCollectionsDownload();
}

// ---- the collections

void AppDelegate::reloadCollections()
{
    m_keptCollections = readKept(appFile(QStringLiteral("collections.json")));
    m_keptStickers = readKept(appFile(QStringLiteral("stickers.json")));
    applyCollections();
    if (m_keptCollections && m_keptStickers)
        decodeServerFiles(*m_keptCollections, *m_keptStickers, false);
    startCollectionsDownload();
}

void AppDelegate::startCollectionsDownload()
{
    m_collectionsFailed = false;
    m_collectionsLoading = true;
    QPointer<AppDelegate> self(this);
    m_store.loadCollections([self](std::optional<QByteArray> collections, std::optional<QByteArray> stickers) {
        if (self)
            self->collectionsLoaded(std::move(collections), std::move(stickers));
    });
}

void AppDelegate::collectionsLoaded(std::optional<QByteArray> collections, std::optional<QByteArray> stickers)
{
    m_collectionsLoading = false;
    if (!collections || !stickers) {
        m_collectionsFailed = true;
        return;
    }
    if (m_keptCollections == collections && m_keptStickers == stickers)
        return;
    decodeServerFiles(*collections, *stickers, true);
}

void AppDelegate::decodeServerFiles(QByteArray collections, QByteArray stickers, bool keep)
{
    QPointer<AppDelegate> self(this);
    const quint64 serial = ++m_collectionDecodes;
    ++m_collectionDecodesRunning;
    Dispatch::async(Dispatch::QoS::userInitiated, [self, collections, stickers, keep, serial] {
        auto infos = CollectionInfo::decodeList(collections);
        auto memes = infos ? CollectionIndex::decodeStickers(stickers) : std::nullopt;
        Dispatch::main([self, collections, stickers, keep, serial, infos = std::move(infos),
                        memes = std::move(memes)] {
            if (!self)
                return;
            --self->m_collectionDecodesRunning;
            // A slow decode of the kept copies must not undo a newer answer.
            if (serial < self->m_appliedCollectionDecode)
                return;
            if (!infos || !memes) {
                // A bad answer never replaces good kept copies.
                SystemLog::line(QStringLiteral("collections: decode failed"));
                return;
            }
            if (keep) {
                const bool kept = AtomicFile::write(appFile(QStringLiteral("collections.json")), collections)
                    && AtomicFile::write(appFile(QStringLiteral("stickers.json")), stickers);
                if (kept) {
                    self->m_keptCollections = collections;
                    self->m_keptStickers = stickers;
                }
            }
            self->m_appliedCollectionDecode = serial;
            self->m_adminCollections = *infos;
            self->m_adminStickers = *memes;
            self->applyCollections();
        });
    });
}

void AppDelegate::applyCollections()
{
    auto [userCollections, userStickers] = m_userCollections->load();
    const qint64 mine = userCollections.size();
    QList<CollectionInfo> collections = m_adminCollections + userCollections;
    QList<Meme> stickers = m_adminStickers + userStickers;
    const quint64 generation = ++m_collectionsGeneration;
    QPointer<AppDelegate> self(this);
    const Clock::time_point start = Clock::now();
    Dispatch::async(Dispatch::QoS::userInitiated, [self, collections = std::move(collections),
                                                   stickers = std::move(stickers), generation, mine, start] {
        auto index = std::make_shared<const CollectionIndex>(collections, stickers);
        Dispatch::main([self, index, generation, mine, start] {
            // A build overtaken by a newer one is dropped.
            if (!self || generation != self->m_collectionsGeneration)
                return;
            self->m_controller->model().setCollections(index);
            Metrics::log(QStringLiteral("collections_loaded"), {{"collections", qint64(index->collections().size())},
                                                                {"mine", mine},
                                                                {"ms", Elapsed::msSince(start)}});
        });
    });
}
