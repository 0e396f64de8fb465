/*
 * Builds the search page and the caption page once, then keeps them in step with the model. A
 * model change goes through the coalescer to refresh(), which picks the page and passes the update
 * on to the widgets of that page alone. The children read the model themselves, so no data is
 * handed down.
 */
#include "UI/Picker/PickerView.h"

#include "UI/Picker/CaptionEditorView.h"
#include "UI/Kit/Coalescer.h"
#include "UI/Picker/PickerFooter.h"
#include "UI/Picker/PickerGrid.h"
#include "UI/Model/PickerModel.h"
#include "UI/Picker/PickerTabBar.h"
#include "UI/Picker/SearchField.h"
#include "UI/Kit/Theme.h"
#include "UI/Tour/TourLayer.h"

#include <QFrame>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Adding the content to the layout makes the returned wrapper its parent, in place of the page it
// was created with.
QWidget *padded(QWidget *content, int left, int top, int right, int bottom, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return row;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    QColor color = Theme::primary(parent);
    color.setAlphaF(0.15f);
    // A plain line frame is drawn in the WindowText colour, so the divider's tint goes there.
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    return line;
}

}

PickerView::PickerView(PickerModel &model, DragSource &dragSource, QWidget *parent)
    : QWidget(parent), m_model(model), m_coalescer(new Coalescer([this] { refresh(); }, this))
{
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_searchPage = new QWidget(this);
    m_field = new SearchField(model, m_searchPage);
    m_tabBar = new PickerTabBar(model, m_searchPage);
    m_grid = new PickerGrid(model, dragSource, m_searchPage);
    m_footer = new PickerFooter(model, m_searchPage);

    auto *column = new QVBoxLayout(m_searchPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(padded(m_field, 18, 22, 18, 10, m_searchPage));
    column->addWidget(padded(m_tabBar, 18, 0, 18, 8, m_searchPage));
    column->addWidget(divider(m_searchPage));
    column->addWidget(m_grid, 1);
    column->addWidget(divider(m_searchPage));
    column->addWidget(padded(m_footer, 18, 7, 18, 7, m_searchPage));

    m_captionPage = new CaptionEditorView(model, this);
    m_pages->addWidget(m_searchPage);
    m_pages->addWidget(m_captionPage);

    m_anchors.mark(TourAnchor::search, m_field);
    m_anchors.mark(TourAnchor::tabs, m_tabBar);
    m_anchors.mark(TourAnchor::grid, m_grid);
    // The button is painted by the tab bar and is no widget of its own, so the anchor carries a
    // function that looks its rectangle up when called. It gives nothing while the button is not
    // shown.
    m_anchors.mark(TourAnchor::importButton, m_tabBar,
                   [bar = m_tabBar] { return bar->rectOf(PickerTabBar::Element::importButton); });

    m_tourLayer = new TourLayer(model, m_anchors, this);

    // Watching starts once all the children exist, since refresh() uses them without checks. The
    // direct call then fills in the first state.
    m_coalescer->watch(&model);
    refresh();
}

PickerView::~PickerView() = default;

bool PickerView::inCaptionMode() const { return m_model.caption().has_value(); }

void PickerView::refresh()
{
    // A refresh asked for now makes the pending one moot.
    m_coalescer->cancel();
    m_pages->setCurrentWidget(inCaptionMode() ? m_captionPage : m_searchPage);
    // The hidden search page is left as it was; the refresh that ends caption mode brings it up to
    // date.
    if (inCaptionMode()) {
        m_captionPage->refresh();
        return;
    }
    m_field->refresh();
    // The tab bar reads the model as it paints, so a repaint is its whole refresh.
    m_tabBar->update();
    m_grid->refresh();
    m_footer->refresh();
}
