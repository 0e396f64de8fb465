#pragma once
#include "UI/Picker/CellImages.h"
#include "UI/Picker/GridGeometry.h"
#include "UI/Model/PickerModel.h"

#include <QAbstractScrollArea>
#include <QSet>
#include <QTimer>

#include <optional>
#include <variant>

class DragSource;
class QScrollBar;

// The picker's scrolling grid: collection cards, result cells and, on the
// Recent tab, titled sections, all painted by this one widget, which builds
// pictures only for the tiles in view. It fits the model's column count to its
// width, follows the selection, pages in more results near the end, and turns
// pointer actions into model operations; a cell's drag goes to the drag
// source. GUI thread only.
class PickerGrid : public QAbstractScrollArea
{
public:
    PickerGrid(PickerModel &model, DragSource &dragSource, QWidget *parent = nullptr);

    // Reads the model: columns, layout, scroll position, the pictures kept.
    void refresh();

    const GridGeometry::Layout &layout() const { return m_layout; }
    // The tiles that meet the viewport, as indexes into the layout.
    std::pair<qint64, qint64> visibleRange() const;
    int scrollTop() const;
    // The text shown in place of an empty Recent tab, if it is shown.
    std::optional<QString> emptyText() const;
    // Whether the drag of that record is waiting for its full image.
    bool isLoading(const QString &id) const { return m_loading.contains(id); }
    QScrollBar *overlayBar() const { return m_overlayBar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // A layout index as what it shows: a card (its index in the collection
    // list) or a cell (its index in the results).
    struct Item
    {
        bool card = false;
        qint64 index = 0;
    };
    std::optional<Item> itemOf(qint64 layoutIndex) const;
    std::optional<qint64> layoutIndexAt(QPoint viewportPoint) const;
    QRect tileInViewport(qint64 layoutIndex) const;

    void relayout();
    void followSelection();
    void afterScroll();
    void hoverRule(qint64 index);
    void startDrag(const Meme &meme, const QRect &cell, const QPoint &pressedAt);
    void setLoading(const QString &id, bool on);
    QImage cellImage(const Meme &meme);

    PickerModel &m_model;
    DragSource &m_dragSource;
    CellImages m_cellImages;
    CellImages m_cardImages;
    GridGeometry::Layout m_layout;
    qint64 m_cards = 0;

    // What the last refresh saw, to tell what changed.
    qint64 m_lastSelected = 0;
    qint64 m_lastReveal = 0;
    PickerModel::Tab m_lastTab = PickerModel::Tab::memes;
    QString m_lastCollection;

    // The record pressed is kept: a list changed under the button (a cloud
    // merge) does not change what the click or the drag takes.
    struct Press
    {
        QPoint at;
        std::optional<qint64> item;
        std::variant<std::monostate, CollectionInfo, Meme> record;
        bool dragStarted = false;
    };
    std::optional<Press> m_press;
    std::optional<QPoint> m_pointer; // inside the viewport
    std::optional<qint64> m_hovered;

    QScrollBar *m_overlayBar = nullptr;
    QSet<QString> m_loading;
    QTimer m_spin;
    int m_spinPhase = 0;
};
