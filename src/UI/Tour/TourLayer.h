#pragma once
#include "UI/Model/TourStep.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class Coalescer;
class PickerModel;
class TourAnchors;
class TourCard;

// The guided tour laid over the whole picker view. While a step is shown it
// dims everything but the step's element, rings that element, holds every
// click off the picker (inside the hole too) and places the step's card next
// to the hole; keys still reach the search field, which drives the tour.
// Without a step it is hidden and clicks reach the picker. GUI thread only.
class TourLayer : public QWidget
{
public:
    // Covers `over` and follows its size; the anchors are resolved in its
    // coordinates.
    TourLayer(PickerModel &model, const TourAnchors &anchors, QWidget *over);
    ~TourLayer() override;

    // Reads the model and the anchors again now instead of at the next turn.
    void refresh();

    // The shown step's spotlight; none while no step is shown or its element
    // is not on screen.
    const std::optional<QRectF> &hole() const { return m_hole; }
    TourCard &card() const { return *m_card; }

    // Where the centre of a step's card goes: under the hole when it fits,
    // else over it, else across the layer on the hole's middle; centred in
    // the layer without a hole. The card stays 12 points clear of the sides.
    static QPointF cardCenter(const TourStep &step, const std::optional<QRectF> &hole, QSizeF size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PickerModel &m_model;
    const TourAnchors &m_anchors;
    Coalescer *m_coalescer;
    TourCard *m_card;
    std::optional<QRectF> m_hole;
};
