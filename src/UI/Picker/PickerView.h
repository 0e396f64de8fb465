#pragma once
#include "UI/Picker/CaptionEditorView.h"
#include "UI/Tour/TourAnchors.h"

#include <QWidget>

class Coalescer;
class DragSource;
class PickerFooter;
class PickerGrid;
class PickerModel;
class PickerTabBar;
class QStackedLayout;
class SearchField;
class TourLayer;

// The whole content of the picker panel. While a caption is edited it shows
// the caption page alone; otherwise the search field, the tab bar, the grid
// and the footer, top to bottom, with the guided tour's layer over them while
// a tour runs. It draws the model's published state, coalescing a burst of
// changes into one refresh per turn of the event loop, and keeps only
// transient view state. Draws no background of its own: the
// panel's shows through. GUI thread only.
class PickerView : public QWidget
{
public:
    // Needs the picker model it draws (cells load pictures from its store)
    // and the panel's drag source, through which cells start drags.
    PickerView(PickerModel &model, DragSource &dragSource, QWidget *parent = nullptr);
    ~PickerView() override;

    // Applies the model now instead of at the next turn.
    void refresh();

    bool inCaptionMode() const;
    // The page shown in place of the search UI while a caption is edited.
    CaptionEditorView *captionPage() const { return m_captionPage; }
    // The elements the guided tour spotlights, for its layer over this view.
    const TourAnchors &tourAnchors() const { return m_anchors; }
    TourLayer *tourLayer() const { return m_tourLayer; }

    SearchField *searchField() const { return m_field; }
    PickerTabBar *tabBar() const { return m_tabBar; }
    PickerGrid *grid() const { return m_grid; }
    PickerFooter *footer() const { return m_footer; }

private:
    PickerModel &m_model;
    Coalescer *m_coalescer;
    QStackedLayout *m_pages;
    QWidget *m_searchPage;
    CaptionEditorView *m_captionPage;
    SearchField *m_field;
    PickerTabBar *m_tabBar;
    PickerGrid *m_grid;
    PickerFooter *m_footer;
    TourAnchors m_anchors;
    TourLayer *m_tourLayer;
};
