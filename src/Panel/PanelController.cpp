/*
 * Carries a pick from the open panel to the paster. show() notes the application in front, reruns
 * the search and presents the panel; the model's callbacks then bring a chosen meme back to
 * insert() or insertCaptioned(), which record it, get a local file and hand it to the paster along
 * with a callback that hides the panel. A drag takes its own way through the drag source's
 * callbacks. m_targetApp links a show to the paste that follows, while m_isInserting and
 * m_isDragging keep a loss of the keyboard from closing the panel too early.
 */
#include "Panel/PanelController.h"

#include "Data/Learning.h"
#include "Data/UserData.h"
#include "Debug/DebugFlags.h"
#include "Debug/Metrics.h"
#include "Insert/CaptionRenderer.h"
#include "Insert/Toast.h"
#include "UI/Picker/PickerView.h"
#include "Panel/PickerPanel.h"
#include "Desktop/Accessibility.h"
#include "Platform/AtomicFile.h"
#include "Platform/Defaults.h"
#include "Platform/Dispatch.h"
#include "Platform/Elapsed.h"
#include "Platform/Paths.h"
#include "Platform/Screens.h"
#include "Store/MemeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QString kPanelWidth = QStringLiteral("panelWidth");
const QString kPanelHeight = QStringLiteral("panelHeight");
constexpr int kInsertingHoldMs = 500;
// Captions live for a day instead of being deleted after the paste: the paster's worker reads the
// file later, and one payload puts the file's URL itself on the clipboard.
constexpr qint64 kCaptionKeepSeconds = 86400;

// The caption file is named after the record's image; a name that is not a
// plain file name stem does not get near the file system.
QString captionStem(const QString &full)
{
    // The first character may not be a dot, and the whole stem has at most 100 characters.
    // "b.c.png" gives the stem "b.c", which passes; "my cat.png" has a space and becomes
    // "caption".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]{0,99}$"));
    const QString stem = QFileInfo(full).completeBaseName();
    return plain.match(stem).hasMatch() ? stem : QStringLiteral("caption");
}

void removeOldCaptions(const QString &folder)
{
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kCaptionKeepSeconds);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QDateTime modified = entry.lastModified();
        // A file whose time cannot be read is kept.
        if (modified.isValid() && modified < cutoff)
            QFile::remove(entry.filePath());
    }
}

}

// The seam is declared before the model, drag source and paster because all three are built on it.
// buildPanel() needs m_panel to exist, and the saved size goes on last, over the panel's default.
PanelController::PanelController(MemeStore &store, UserData &userData, Learning &learning, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_storeSeam(store)
    , m_model(m_storeSeam, userData)
    , m_dragSource(m_storeSeam)
    , m_userData(userData)
    , m_learning(learning)
    , m_paster(m_storeSeam)
    , m_lastHidden(QDateTime::currentDateTimeUtc())
{
    m_panel = std::make_unique<PickerPanel>(DebugFlags::activatingMode());
    wire();
    buildPanel();
    applySavedSize();
    connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange, this,
            &PanelController::flagsChanged);
}

// Defined here, where PickerPanel is a complete type, as the unique_ptr needs. Members are
// destroyed in reverse order, so the panel and its view go before the drag source and model the
// view was given.
PanelController::~PanelController() = default;

QString PanelController::identifier(const std::optional<RunningApp> &app)
{
    return app && !app->bundleID.isEmpty() ? app->bundleID : QStringLiteral("?");
}

// On an area of 1920 x 1080 at 0,0 a 680 x 460 panel lands at x = 960 - 340 = 620 and y = 453.6 -
// 230, rounded to 224. On one 500 high, y would be 210 - 230 = -20, so it is raised to the area's
// top.
QRect PanelController::placement(const QRect &available, const QSize &size)
{
    const int w = std::min(int(0.95 * available.width()), size.width());
    const int h = std::min(int(0.95 * available.height()), size.height());
    const int x = int(std::lround(available.left() + available.width() / 2.0 - w / 2.0));
    int y = int(std::lround(available.top() + 0.42 * available.height() - h / 2.0));
    y = std::max(available.top(), std::min(available.top() + available.height() - h, y));
    return QRect(x, y, w, h);
}

bool PanelController::isVisible() const
{
    return m_panel->isVisible();
}

// Runs once, for the model and drag source that last as long as the controller; what hangs on the
// panel is connected in buildPanel().
void PanelController::wire()
{
    QPointer<PanelController> self(this);
    m_model.onInsert = [self](const Meme &meme) {
        if (self)
            self->insert(meme);
    };
    m_model.onInsertCaptioned = [self](const Meme &meme, const QImage &base, const QString &top,
                                       const QString &bottom) {
        if (self)
            self->insertCaptioned(meme, base, top, bottom);
    };
    m_model.onClose = [self] {
        if (self)
            self->hide();
    };
    // Looked up at the time of asking, so a drag names the target of the latest show.
    m_dragSource.targetBundleID = [self] { return self ? identifier(self->m_targetApp) : QStringLiteral("?"); };
    m_dragSource.onSessionBegan = [self] {
        if (self)
            self->m_isDragging = true;
    };
    m_dragSource.onSessionEnded = [self](bool dropped, std::optional<Meme> meme) {
        if (!self)
            return;
        // Cleared even when nothing was dropped; the panel then stays open and closes on a loss of
        // the keyboard again.
        self->m_isDragging = false;
        if (!dropped)
            return;
        if (meme)
            self->recordPick(*meme, QStringLiteral("drag"));
        self->hide();
    };
}

// Runs again for each new panel. The old panel's connections vanish with it, so no signal is
// handled twice.
void PanelController::buildPanel()
{
    m_panel->setContent(new PickerView(m_model, m_dragSource));
    connect(m_panel.get(), &PickerPanel::presented, this, &PanelController::logShown);
    connect(m_panel.get(), &PickerPanel::painted, this, [this] {
        // For the benchmarks: from the request to the panel on screen.
        if (m_paintSince)
            Metrics::log(QStringLiteral("panel_painted"), {{"ms", Elapsed::msSince(*m_paintSince)}});
        m_paintSince.reset();
    });
    // A drag or a paste can move the focus by itself. The panel is then hidden by the drop handler
    // or the paster's callback instead.
    connect(m_panel.get(), &PickerPanel::resignedKey, this, [this] {
        if (!m_isDragging && !m_isInserting)
            hide();
    });
    connect(m_panel.get(), &PickerPanel::liveResizeEnded, this, [this] {
        Defaults::standard().setValues({{kPanelWidth, double(m_panel->width())}, {kPanelHeight, double(m_panel->height())}});
    });
}

// A missing value reads as 0 and fails the check, which leaves the default size. Both sides must
// pass, so half a saved size is not applied.
void PanelController::applySavedSize()
{
    const double width = Defaults::standard().value(kPanelWidth).toDouble(0);
    const double height = Defaults::standard().value(kPanelHeight).toDouble(0);
    if (width >= PickerPanel::minimumSize.width() && height >= PickerPanel::minimumSize.height())
        m_panel->resize(int(std::lround(width)), int(std::lround(height)));
}

// This resize is not the user's, so the panel does not report it and the removed keys are not
// written back.
void PanelController::resetSize()
{
    Defaults::standard().remove(kPanelWidth);
    Defaults::standard().remove(kPanelHeight);
    m_panel->resize(PickerPanel::defaultSize);
}

void PanelController::show(Instant since)
{
    const std::optional<RunningApp> front = Workspace::frontmost();
    // Read before the panel is presented, as it may become the active window itself. When our own
    // process is in front the earlier target stays; when nothing is, the target is cleared.
    if (!front || front->pid != QCoreApplication::applicationPid()) {
        m_targetApp = front;
        // What has focus there is asked now, while it still has it; the one
        // ask for every way the panel opens, the hot key's included.
        if (front && front->pid > 0)
            Accessibility::probe(front->pid);
    }

    if (QScreen *screen = Screens::underPointer())
        m_panel->setGeometry(placement(screen->availableGeometry(), m_panel->size()));

    m_model.setCaption(std::nullopt);
    m_model.setCaptionPreview(std::nullopt);
    m_model.setAccessibilityOK(Accessibility::isProcessTrusted());
    m_model.setWindow(PickerModel::pageWindow);
    m_model.runSearch(m_model.query());

    // Both stamps must be set before present(), which can emit presented before it returns;
    // logShown() ignores a show without a stamp.
    m_shownSince = since;
    m_paintSince = since;
    m_panel->present();
    m_model.setFocusToken(m_model.focusToken() + 1);
}

void PanelController::logShown()
{
    // Measured to the moment typing reaches the panel.
    if (!m_shownSince)
        return;
    // Taking the stamp away limits the log to one entry a show. The time and target are copied, so
    // a new show before the posted task runs cannot change them.
    const Instant since = *m_shownSince;
    m_shownSince.reset();
    const QString target = identifier(m_targetApp);
    QPointer<PanelController> self(this);
    Dispatch::main([self, since, target] {
        if (!self)
            return;
        Metrics::log(QStringLiteral("panel_shown"), {{"ms", Elapsed::msSince(since)},
                                                     {"target", target},
                                                     {"activating", DebugFlags::activatingMode()}});
    });
}

void PanelController::hide()
{
    m_model.endTour(false);
    // One paste can ask for this twice, through the paster's callback and through the lost
    // keyboard. The second call must not move m_lastHidden.
    if (!m_panel->isVisible())
        return;
    m_panel->dismiss();
    m_lastHidden = QDateTime::currentDateTimeUtc();
}

// The mode is fixed when a panel is constructed, so a change needs a new one; other flag changes
// stop at the comparison. The new panel stays hidden until the next show().
void PanelController::flagsChanged()
{
    const bool activating = DebugFlags::activatingMode();
    if (m_panel->activating() == activating)
        return;
    m_panel->dismiss();
    m_panel = std::make_unique<PickerPanel>(activating);
    buildPanel();
    applySavedSize();
}

// paste() returns while its worker may still be busy and does not report its end, so the guard is
// held for a fixed time after the hand-over.
void PanelController::releaseInsertingLater()
{
    Dispatch::after(kInsertingHoldMs, this, [this] { m_isInserting = false; });
}

void PanelController::insert(const Meme &meme)
{
    if (m_isInserting)
        return;
    // Set before the download, so further picks are dropped while it runs. The pick is recorded
    // here as well and counts even if the download fails.
    m_isInserting = true;
    recordPick(meme, QStringLiteral("paste"));
    m_store.touch(meme);
    // Must be asked before ensureFull(), after which a downloaded image could look as if it had
    // been cached all along.
    const bool cached = m_store.cachedFullURL(meme).has_value();
    QPointer<PanelController> self(this);
    m_store.ensureFull(meme, [self, meme, cached](std::optional<QUrl> file) {
        if (!self)
            return;
        if (!file) {
            self->m_isInserting = false;
            Toast::show(QStringLiteral("Download failed"), 1.8);
            return;
        }
        // A panel closed while the image downloaded gets the copy, not a
        // Ctrl+V into whatever the user went on to.
        const bool panelClosed = !self->isVisible();
        // The target is read only now: if the panel was opened over another application during the
        // download, that one gets the paste.
        self->m_paster.paste(meme, *file, cached, false, self->m_targetApp, [self] {
            if (self)
                self->hide();
        }, panelClosed);
        self->releaseInsertingLater();
    });
}

void PanelController::insertCaptioned(const Meme &meme, const QImage &base, const QString &top, const QString &bottom)
{
    if (m_isInserting)
        return;
    const auto rendered = CaptionRenderer::render(base, top, bottom);
    const auto jpeg = rendered ? CaptionRenderer::jpegData(*rendered, 0.85) : std::nullopt;
    if (!jpeg) {
        Toast::show(QStringLiteral("Could not render the caption"), 1.8);
        return;
    }
    // A sibling of the cache folder: /c/full gives /c/captioned.
    const QString folder = QFileInfo(m_store.cacheDir()).dir().filePath(QStringLiteral("captioned"));
    Paths::makeFolder(folder);
    removeOldCaptions(folder);
    const QString path = QDir(folder).filePath(
        captionStem(meme.full) + QLatin1Char('-') + QString::number(QDateTime::currentSecsSinceEpoch())
        + QStringLiteral(".jpg"));
    if (!AtomicFile::write(path, *jpeg)) {
        Toast::show(QStringLiteral("Could not save the caption image"), 1.8);
        return;
    }
    // Set only after the steps that can fail, so the early returns above have no guard to clear.
    m_isInserting = true;
    recordPick(meme, QStringLiteral("caption"));
    QPointer<PanelController> self(this);
    // The file was just written, hence cached is true. The panel had no time to close during this
    // call, so panelClosed keeps its default of false.
    m_paster.paste(meme, QUrl::fromLocalFile(path), true, true, m_targetApp, [self] {
        if (self)
            self->hide();
    });
    releaseInsertingLater();
}

// The user's own data gets every pick. For ids starting with "g_" the metric holds just the
// method, without id or query, and nothing reaches m_learning.
void PanelController::recordPick(const Meme &meme, const QString &method)
{
    const QString query = m_model.query();
    m_userData.recordPick(meme.id, query);
    if (meme.id.startsWith(QLatin1String("g_"))) {
        Metrics::log(QStringLiteral("insert_mine"), {{"method", method}});
        return;
    }
    QStringList shown;
    int position = -1;
    const QList<Meme> &results = m_model.results();
    // The position counts every result, but the shown list skips "g_" ids and stops at 12, so the
    // two do not line up: for g_1, a, b with b picked, position is 2 and shown is a, b. The loop
    // runs on past 12 to find the position, which stays -1 if the meme is not among the results.
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (position < 0 && results[i] == meme)
            position = int(i);
        if (shown.size() < 12 && !results[i].id.startsWith(QLatin1String("g_")))
            shown.append(results[i].id);
    }
    if (DebugFlags::shareUsage())
        m_learning.recordPick(query, shown, meme.id, position, method);
}
