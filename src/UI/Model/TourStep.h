#pragma once
#include "UI/Model/PickerTab.h"

#include <QList>
#include <QString>

#include <optional>

// The picker elements a tour step can spotlight.
enum class TourAnchor { search, tabs, grid, importButton };

// One step of the guided tour: what it spotlights, the tab shown meanwhile,
// its card's texts and extra widget, and the card height placement assumes.
struct TourStep
{
    enum class Extra { none, drag, hotkey, emoji };

    std::optional<TourAnchor> anchor;
    PickerTab tab = PickerTab::memes;
    QString title;
    QString body;
    Extra extra = Extra::none;
    double height = 0;

    // The six steps in tour order, built anew at every call so the last one
    // names the current hot key.
    static QList<TourStep> all();
};
