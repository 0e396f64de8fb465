/*
 * Keeps the dimming, the spotlight hole and the card in step with the model and the layout. Model
 * changes, hot key changes and events of the watched widgets go through a coalescer that ends in
 * refresh, which decides whether a step is shown, resolves its anchor to a hole and places the
 * card. The hole is the state shared with painting, which therefore reads nothing from the model.
 * Mouse events are swallowed by the layer itself; the event filter merely observes.
 */
#include "UI/Tour/TourLayer.h"

#include "Debug/DebugFlags.h"
#include "UI/Kit/Coalescer.h"
#include "UI/Model/PickerModel.h"
#include "UI/Kit/Theme.h"
#include "UI/Tour/TourAnchors.h"
#include "UI/Tour/TourCard.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double cornerRadius = 10;
constexpr double cardHalfWidth = TourCard::width / 2.0;
constexpr double sideMargin = 12;
constexpr double gap = 14;

}

TourLayer::TourLayer(PickerModel &model, const TourAnchors &anchors, QWidget *over)
    : QWidget(over)
    , m_model(model)
    , m_anchors(anchors)
    , m_coalescer(new Coalescer([this] { refresh(); }, this))
    , m_card(new TourCard(model, this))
{
    setFocusPolicy(Qt::NoFocus);
    setGeometry(over->rect());
    over->installEventFilter(this);
    // The marked widgets are read once here, so anchors must be marked before the layer is built
    // for their moves to be followed.
    for (QWidget *widget : anchors.widgets())
        widget->installEventFilter(this);
    // A card whose content changes height (the permission row) is placed again.
    m_card->installEventFilter(this);
    m_coalescer->watch(&model);
    // The last step's text and the key badge name the hot key in force.
    connect(&DebugFlags::notifier(), &DebugFlags::Notifier::DebugFlagsDidChange, m_coalescer, &Coalescer::schedule);
    refresh();
}

TourLayer::~TourLayer() = default;

void TourLayer::refresh()
{
    m_coalescer->cancel();
    const QList<TourStep> steps = TourStep::all();
    const std::optional<qint64> index = m_model.tourStep();
    // An index outside the list, or a caption in the model, hides the layer as if no step were
    // set.
    const bool shown = index && *index >= 0 && *index < steps.size() && !m_model.caption();
    if (!shown) {
        m_hole.reset();
        hide();
        return;
    }
    const TourStep &step = steps[*index];
    m_hole.reset();
    if (step.anchor) {
        const QHash<TourAnchor, QRect> rects = m_anchors.resolve(parentWidget());
        // A step whose element is off screen keeps an empty hole and gets a centred card. A
        // rectangle at 100, 50 of 80 by 20 grows to 94, 46 of 92 by 28.
        if (const auto it = rects.constFind(*step.anchor); it != rects.constEnd())
            m_hole = QRectF(*it).adjusted(-6, -4, 6, 4);
    }
    m_card->showStep(step, int(*index), int(steps.size()));
    const QSize cardSize(TourCard::width, m_card->heightForWidth(TourCard::width));
    const QPointF centre = cardCenter(step, m_hole, size());
    m_card->setGeometry(QRect(QPoint(qRound(centre.x() - cardSize.width() / 2.0),
                                     qRound(centre.y() - cardSize.height() / 2.0)),
                              cardSize));
    show();
    // Puts the layer above siblings created or raised since the last refresh.
    raise();
    update();
}

QPointF TourLayer::cardCenter(const TourStep &step, const std::optional<QRectF> &hole, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    if (!hole)
        return {w / 2, h / 2};
    // Raised first, then lowered: in a layer too narrow for both, the right
    // side wins.
    const double x = std::min(std::max(hole->center().x(), cardHalfWidth + sideMargin), w - cardHalfWidth - sideMargin);
    // The step's own figure decides the fit, not the card's measured height.
    const double height = step.height;
    // In a layer of 700 by 500, with a hole at 94, 46 of 92 by 28 and a step height of 200, x is
    // raised from 140 to 177. The card fits below, as 74 + 200 + 14 is under 500, and its centre
    // goes to y 188.
    if (hole->bottom() + height + gap < h)
        return {x, hole->bottom() + gap + height / 2};
    if (hole->top() - height - gap > 0)
        return {x, hole->top() - gap - height / 2};
    return {w / 2, hole->center().y()};
}

bool TourLayer::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
        // The layout places the children after this: the hole is read then.
        m_coalescer->schedule();
        break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // Refresh itself moves and shows the card; reacting to that would schedule a needless
        // second pass.
        if (watched != m_card)
            m_coalescer->schedule();
        break;
    case QEvent::LayoutRequest:
        if (watched == m_card)
            m_coalescer->schedule();
        break;
    default: break;
    }
    return false;
}

bool TourLayer::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Held here so nothing of the picker under the layer reacts.
        event->accept();
        return true;
    default: return QWidget::event(event);
    }
}

void TourLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    // The hole lies inside both shapes, so the odd-even rule leaves it unpainted.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(rect());
    if (m_hole)
        dim.addRoundedRect(*m_hole, cornerRadius, cornerRadius);
    p.fillPath(dim, QColor(0, 0, 0, qRound(255 * 0.62)));
    if (!m_hole)
        return;
    p.setPen(QPen(Theme::accent(this), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(*m_hole, cornerRadius, cornerRadius);
}
