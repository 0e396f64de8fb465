/*
 * Paints a scrolling set of tiles from a layout computed out of the model, and turns pointer
 * events back into model calls. refresh() is the way in for model changes: it fits the columns,
 * rebuilds the layout and scroll range, places the scroll bar, trims the picture caches and
 * repaints, in that order, as each step reads what the one before it set. Tiles are addressed by
 * layout index, cards before cells, and itemOf() turns that into an index in the model's own list.
 * Press, move and release share m_press, which decides between a click and a drag.
 */
#include "UI/Picker/PickerGrid.h"

#include "Insert/DragSource.h"
#include "UI/Picker/CollectionCard.h"
#include "UI/Picker/MemeCell.h"
#include "UI/Kit/OverlayScrollBar.h"
#include "UI/Kit/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

namespace {

using Tab = PickerModel::Tab;

// The phase wraps after 12 steps, so one cycle of the spinner takes 12 × 80 = 960 ms.
constexpr int spinIntervalMs = 80;
constexpr int emptyPadding = 40;

// Where the pointer was last seen moving, in screen coordinates: shared by
// every grid, as the pointer is.
QPoint lastMouse;

// relayout() measures the title height with this font and paintEvent() draws with it, so the two
// must stay the same for titles to fit their rectangles.
QFont sectionTitleFont() { return Theme::font(12, QFont::DemiBold); }

}

PickerGrid::PickerGrid(PickerModel &model, DragSource &dragSource, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
    , m_dragSource(dragSource)
    , m_cellImages(model.store(), [this] { viewport()->update(); }, this)
    , m_cardImages(model.store(), [this] { viewport()->update(); }, this)
{
    setFrameShape(QFrame::NoFrame);
    // A click on a tile must not take the keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Laid over the grid's right padding: the columns keep the whole width.
    m_overlayBar = new OverlayScrollBar(this);
    // Without tracking, move events arrive only while a button is held, and the hover part of
    // mouseMoveEvent() would not run.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_spin.setInterval(spinIntervalMs);
    // The timer is started and stopped by setLoading() alone. One phase serves all loading cells,
    // so their spinners turn in step.
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinPhase = (m_spinPhase + 1) % 12;
        viewport()->update();
    });
}

// ---- reading the model

void PickerGrid::refresh()
{
    // The fitted count goes to the model before relayout(), which reads the columns back from
    // there.
    const int fitted = GridGeometry::fitColumns(viewport()->width());
    if (fitted != m_model.columns())
        m_model.setColumns(fitted);
    // The new range has to be in place before the scroll value is set below, because the bar
    // clamps values to its range.
    relayout();

    const QString collection = m_model.openCollection() ? m_model.openCollection()->id : QString();
    if (m_model.tab() != m_lastTab || collection != m_lastCollection) {
        // Another list: start it from the top.
        m_lastTab = m_model.tab();
        m_lastCollection = collection;
        verticalScrollBar()->setValue(0);
    }
    // Comes after the jump to the top, so a changed selection further down the new list can still
    // be brought into view.
    followSelection();

    // The sets hold the same keys that paintEvent() asks with: meme ids for cells, collection ids
    // for cards. They cover the whole lists, not the visible range, so scrolling does not shrink
    // them.
    QSet<QString> cells, cards;
    for (const Meme &m : m_model.results())
        cells.insert(m.id);
    for (const CollectionInfo &c : m_model.collectionList())
        cards.insert(c.id);
    m_cellImages.keepOnly(cells);
    m_cardImages.keepOnly(cards);

    // When the scroll value did not change, scrollContentsBy() has not run, yet the tiles under
    // the pointer and at the end of the view may be new.
    afterScroll();
    viewport()->update();
}

void PickerGrid::relayout()
{
    const int columns = int(m_model.columns());
    const int width = viewport()->width();
    if (m_model.tab() == Tab::recent) {
        m_cards = 0;
        QList<std::pair<QString, qint64>> sections;
        for (const PickerModel::RecentSection &s : m_model.recentSections())
            sections.append({s.title, s.items.size()});
        m_layout = GridGeometry::sectioned(sections, columns, width, QFontMetrics(sectionTitleFont()).height());
        // The model's section starts are the layout's, by construction.
    } else {
        // Cards take the first places and cells follow: with 3 cards and 10 results there are 13
        // tiles, and tile 3 is result 0.
        m_cards = m_model.collectionList().size();
        m_layout = GridGeometry::plain(m_cards + m_model.results().size(), columns, width);
    }
    // m_layout and m_cards are already new here. Setting the range can clamp the value, which
    // reaches afterScroll() through scrollContentsBy(). Content 900 high in a viewport of 400
    // gives the range 0 to 500; content that fits gives 0 to 0.
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, m_layout.height - viewport()->height()));
}

// Scrolls only when the selection or the reveal count differs from the last time, so other
// refreshes leave the user's scroll position alone. A higher reveal count brings the same
// selection back into view.
void PickerGrid::followSelection()
{
    const qint64 selected = m_model.selected();
    if (selected == m_lastSelected && m_model.revealCount() == m_lastReveal)
        return;
    m_lastSelected = selected;
    m_lastReveal = m_model.revealCount();

    // The selection indexes a different list in each mode, so it is converted to a layout index
    // here. On the Recent tab m_cards is 0 and the two are equal; otherwise 3 cards and selection
    // 2 give tile 5. A selection outside its list scrolls nowhere.
    std::optional<qint64> layoutIndex;
    if (m_model.showingCollectionList()) {
        if (selected >= 0 && selected < m_model.collectionList().size())
            layoutIndex = selected;
    } else if (m_model.tab() == Tab::recent) {
        if (m_model.recentCellID(selected))
            layoutIndex = selected;
    } else if (selected >= 0 && selected < m_model.results().size()) {
        layoutIndex = m_cards + selected;
    }
    if (!layoutIndex)
        return;
    // With the padding around it, so the first row comes back to the top.
    const QRect target = m_layout.itemRect(*layoutIndex).adjusted(0, -GridGeometry::padding, 0, GridGeometry::padding);
    if (const auto top = GridGeometry::scrollTarget(target, scrollTop(), viewport()->height()))
        verticalScrollBar()->setValue(*top);
}

int PickerGrid::scrollTop() const { return verticalScrollBar()->value(); }

std::pair<qint64, qint64> PickerGrid::visibleRange() const
{
    return m_layout.visibleRange(scrollTop(), viewport()->height());
}

void PickerGrid::afterScroll()
{
    // A tile that slid under a resting pointer counts as entered without a
    // move, so it is not selected until the pointer really moves.
    if (m_pointer)
        m_hovered = layoutIndexAt(*m_pointer);
    // Paging applies to the other tabs only; the Recent layout comes from its sections.
    if (m_model.tab() == Tab::recent)
        return;
    // An empty range has first above last. Taking off the cards gives a result index: with 3 cards
    // and tile 12 as the last in view, the model is told 9. While only cards are in view nothing
    // is requested.
    const auto [first, last] = visibleRange();
    if (first <= last && last >= m_cards)
        m_model.loadMoreIfNeeded(last - m_cards);
}

// With m_cards at 3, tile 2 is card 2 and tile 5 is cell 2. An index without a record gives
// nothing, and callers skip it.
std::optional<PickerGrid::Item> PickerGrid::itemOf(qint64 layoutIndex) const
{
    if (layoutIndex < 0)
        return std::nullopt;
    if (layoutIndex < m_cards) {
        if (layoutIndex < m_model.collectionList().size())
            return Item{true, layoutIndex};
        // A card place whose collection has gone stays empty; it must not fall through and be read
        // as a cell.
        return std::nullopt;
    }
    // The layout may be a turn behind the model: check the list itself.
    const qint64 cell = layoutIndex - m_cards;
    if (cell < m_model.results().size())
        return Item{false, cell};
    return std::nullopt;
}

// The layout is in content coordinates: at scroll position 200, a point at y 50 is looked up at y
// 250. tileInViewport() does the reverse.
std::optional<qint64> PickerGrid::layoutIndexAt(QPoint viewportPoint) const
{
    return m_layout.itemAt(viewportPoint + QPoint(0, scrollTop()));
}

QRect PickerGrid::tileInViewport(qint64 layoutIndex) const
{
    return m_layout.itemRect(layoutIndex).translated(0, -scrollTop());
}

// ---- painting

std::optional<QString> PickerGrid::emptyText() const
{
    // An empty list on another tab gives no text, and paintEvent() goes on to the tiles as usual.
    if (m_model.tab() != Tab::recent || !m_model.recentSections().isEmpty())
        return std::nullopt;
    if (m_model.query().isEmpty())
        return QStringLiteral("Memes you paste or drag show up here: the latest first, then the ones you use most.");
    return QStringLiteral("Nothing you used matches “") + m_model.query() + QStringLiteral("”.");
}

// Uses the same cache, key and failure mode as the cells in paintEvent(), so a drag shows the
// picture of its cell.
QImage PickerGrid::cellImage(const Meme &meme)
{
    return m_cellImages.image(meme.id, meme, CellImages::OnFailure::clear);
}

void PickerGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int top = scrollTop();

    if (const auto empty = emptyText()) {
        p.setFont(Theme::font(Theme::TextStyle::body));
        p.setPen(Theme::secondary(this));
        p.drawText(viewport()->rect().adjusted(emptyPadding, emptyPadding, -emptyPadding, -emptyPadding),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *empty);
        return;
    }

    p.setFont(sectionTitleFont());
    p.setPen(Theme::secondary(this));
    for (const GridGeometry::Section &s : m_layout.sections)
        if (!s.title.isEmpty())
            p.drawText(s.titleRect.translated(0, -top), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s.title);

    // Both ends are included, so an empty range, with first above last, skips the loop.
    const auto [first, last] = visibleRange();
    const QSet<QString> &favorites = m_model.favorites();
    for (qint64 i = first; i <= last; ++i) {
        const auto item = itemOf(i);
        if (!item)
            continue;
        const QRect tile = tileInViewport(i);
        const bool selected = item->index == m_model.selected();
        if (item->card) {
            const CollectionInfo &info = m_model.collectionList()[item->index];
            const std::optional<Meme> cover = m_model.cover(info);
            // The picture is kept under the collection's id, not the cover's, to match the ids
            // refresh() keeps. A collection without a cover is painted with a null pixmap.
            const QPixmap picture =
                cover ? m_cardImages.picture(info.id, *cover, CellImages::OnFailure::keep,
                                             CollectionCard::coverArea(tile.size()).size(), devicePixelRatioF(), 0)
                      : QPixmap();
            CollectionCard::paint(p, tile, this, info, picture, selected);
        } else {
            const Meme &meme = m_model.results()[item->index];
            MemeCell::Look look;
            look.picture = m_cellImages.picture(meme.id, meme, CellImages::OnFailure::clear, tile.size(),
                                                devicePixelRatioF(), MemeCell::cornerRadius);
            look.selected = selected;
            look.favorite = favorites.contains(meme.id);
            look.loading = m_loading.contains(meme.id);
            look.spinnerPhase = m_spinPhase;
            MemeCell::paint(p, tile, this, look);
        }
    }
}

// ---- geometry changes

void PickerGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The width decides the column count, so a resize needs the full refresh and not just a new
    // scroll range.
    refresh();
}

// Runs when the scroll bar's value changes. The distances are not needed: painting works out each
// tile's place from the current scroll position, so the whole viewport is redrawn.
void PickerGrid::scrollContentsBy(int, int)
{
    afterScroll();
    viewport()->update();
}

// ---- the pointer

void PickerGrid::hoverRule(qint64 index)
{
    // Set even when the selection stays the same. The index is the one within the cards or the
    // cells, not the layout index.
    m_model.setUserMoved(true);
    if (index >= 0 && index != m_model.selected() && index < m_model.itemCount()) {
        m_model.setSelected(index);
        m_model.prefetchSelection();
    }
}

void PickerGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // A press in a gap is stored too, with no item and an empty record, and its release then does
    // nothing.
    Press press{at, layoutIndexAt(at), {}, false};
    if (const auto item = press.item ? itemOf(*press.item) : std::nullopt) {
        if (item->card)
            press.record = m_model.collectionList()[item->index];
        else
            press.record = m_model.results()[item->index];
    }
    m_press = std::move(press);
}

void PickerGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    m_pointer = at;
    if (event->buttons() & Qt::LeftButton) {
        if (!m_press || m_press->dragStarted || !MemeCell::isDrag(m_press->at, at))
            return;
        // Only a cell can be dragged: a card or an empty record gives null here. A Meme record is
        // stored only together with an item, which makes reading the item below valid.
        const Meme *meme = std::get_if<Meme>(&m_press->record);
        if (!meme)
            return;
        // Set before the drag begins, so later moves do not start a second one and the release is
        // not taken for a click.
        m_press->dragStarted = true;
        startDrag(*meme, tileInViewport(*m_press->item), m_press->at);
        return;
    }
    if (event->buttons() != Qt::NoButton)
        return;

    // Only positions over a tile are recorded, as only tiles watch the
    // pointer: slow movement across a gap still enters the next tile.
    const QPoint global = event->globalPosition().toPoint();
    const std::optional<qint64> under = layoutIndexAt(at);
    if (under == m_hovered) {
        if (under)
            lastMouse = global;
        return;
    }
    m_hovered = under;
    if (!under)
        return;
    // Screen positions are compared, so a tile that slid under a resting pointer does not count as
    // a move. The new position is stored either way, as the base for the next comparison.
    const bool real = MemeCell::isRealMove(lastMouse, global);
    lastMouse = global;
    if (!real)
        return;
    if (const auto item = itemOf(*under))
        hoverRule(item->index);
}

void PickerGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_press)
        return;
    // The press is cleared before the model is called, so whatever the click sets off finds none
    // pending.
    const Press press = std::move(*m_press);
    m_press.reset();
    // A click needs the release inside the tile's present rectangle, which follows any scrolling
    // since the press: pressing tile 5 and releasing over tile 6 does nothing.
    if (press.dragStarted || !press.item || !tileInViewport(*press.item).contains(event->position().toPoint()))
        return;
    if (const auto *card = std::get_if<CollectionInfo>(&press.record))
        m_model.open(*card);
    else if (const auto *meme = std::get_if<Meme>(&press.record); meme && m_model.onInsert)
        m_model.onInsert(*meme);
}

void PickerGrid::leaveEvent(QEvent *event)
{
    // Otherwise afterScroll() would go on testing a position the pointer has left.
    m_pointer.reset();
    m_hovered.reset();
    QAbstractScrollArea::leaveEvent(event);
}

// ---- dragging

void PickerGrid::startDrag(const Meme &meme, const QRect &cell, const QPoint &pressedAt)
{
    // The callback may run after the grid is gone, hence the guarded pointer. The id is copied
    // because meme refers into m_press, which a release or a new press can replace first.
    QPointer<PickerGrid> self(this);
    const QString id = meme.id;
    const QPixmap thumb = QPixmap::fromImage(cellImage(meme));
    const DragImage image = DragImage::of(thumb, cell, pressedAt);
    m_dragSource.begin(meme, viewport(), image, [self, id](bool on) {
        if (self)
            self->setLoading(id, on);
    });
}

void PickerGrid::setLoading(const QString &id, bool on)
{
    if (on)
        m_loading.insert(id);
    else
        m_loading.remove(id);
    // The timer runs while at least one record is loading. With animations off it stays stopped,
    // and the spinner is painted at a fixed phase.
    if (!m_loading.isEmpty() && Theme::animations())
        m_spin.start();
    else
        m_spin.stop();
    viewport()->update();
}
