#pragma once
#include "Insert/DragSource.h"
#include "Insert/MemeStoreAdapter.h"
#include "Insert/Paster.h"
#include "Desktop/Workspace.h"
#include "UI/Model/PickerModel.h"
#include "UI/Model/PickerServices.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

class Learning;
class MemeStore;
class PickerPanel;
class UserData;

// Owns the picker's window, model, drag source and paster. Shows and hides
// the panel, turns the model's insert callbacks into pastes, records every
// pick, keeps the panel's size across starts and builds the panel anew when
// the activating-panel setting changes. GUI thread only.
class PanelController : public QObject
{
    Q_OBJECT
public:
    using Instant = std::chrono::steady_clock::time_point;

    PanelController(MemeStore &store, UserData &userData, Learning &learning, QObject *parent = nullptr);
    ~PanelController() override;

    PickerModel &model() { return m_model; }
    DragSource &dragSource() { return m_dragSource; }
    bool isVisible() const;
    // Remembers the application the user is in as the paste target, places
    // the panel on the screen under the pointer, runs the last query again
    // and shows the panel with the search field focused. since is when the
    // request began (the hot-key press): "panel_shown" measures from it.
    void show(Instant since);
    void hide();
    QDateTime lastHidden() const { return m_lastHidden; }
    // Forgets the saved size and goes back to 680 x 460.
    void resetSize();

    // The application the panel was last opened over; for tests and the shell.
    const std::optional<RunningApp> &targetApp() const { return m_targetApp; }
    PickerPanel &panel() { return *m_panel; }

    // "?" when there is no target or it does not name itself.
    static QString identifier(const std::optional<RunningApp> &app);
    // Where a panel of this size goes on a screen's available area: centred
    // across, its middle at 42 % from the top, inside the area, shrunk to at
    // most 95 % of it.
    static QRect placement(const QRect &available, const QSize &size);

private:
    void wire();
    void buildPanel();
    void applySavedSize();
    void insert(const Meme &meme);
    void insertCaptioned(const Meme &meme, const QImage &base, const QString &top, const QString &bottom);
    void recordPick(const Meme &meme, const QString &method);
    void flagsChanged();
    void releaseInsertingLater();
    void logShown();

    MemeStore &m_store;
    MemeStoreAdapter m_storeSeam; // the picker's and the paste layer's view of the store
    PickerModel m_model;
    DragSource m_dragSource;
    UserData &m_userData;
    Learning &m_learning;
    Paster m_paster;
    std::unique_ptr<PickerPanel> m_panel;
    std::optional<RunningApp> m_targetApp;
    bool m_isDragging = false;
    bool m_isInserting = false;
    QDateTime m_lastHidden;
    std::optional<Instant> m_shownSince; // a show waiting for the keyboard
    std::optional<Instant> m_paintSince; // a show waiting for its first paint
};
