/*
 * Lays out one card and refills it for each step. The constructor builds the fixed rows and wires
 * the three buttons to the model; showStep then sets the texts and visibility and swaps the extra
 * widget when its kind changes. A click does not refill the card itself: it changes the model, and
 * the tour layer reads the model and calls showStep again. The extra's kind is kept beside its
 * pointer, and the two must change together.
 */
#include "UI/Tour/TourCard.h"

#include "Debug/DebugFlags.h"
#include "UI/Tour/DragDemo.h"
#include "UI/Tour/EmojiExtra.h"
#include "UI/Tour/HotkeyExtra.h"
#include "UI/Model/PickerModel.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TourCard::TourCard(PickerModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_column(new QVBoxLayout(this))
    , m_counter(textLabel(this, QString(), Theme::font(Theme::TextStyle::caption), Theme::secondary(this)))
    , m_skip(button(QStringLiteral("Skip tour"), this))
    , m_title(textLabel(this, QString(), Theme::font(16, QFont::Bold)))
    , m_body(textLabel(this, QString(), Theme::font(13)))
    , m_back(button(QStringLiteral("Back"), this))
    , m_next(button(QStringLiteral("Next"), this))
    , m_hint(textLabel(this, QString(), Theme::font(Theme::TextStyle::caption2), Theme::secondary(this)))
{
    // The tour layer measures the card's height for this same width.
    setFixedWidth(width);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->addWidget(m_counter);
    header->addStretch(1);
    m_skip->setFlat(true);
    m_skip->setFont(Theme::font(Theme::TextStyle::caption));
    m_skip->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_skip);
    m_column->addLayout(header);
    QPalette quiet = m_skip->palette();
    quiet.setColor(QPalette::ButtonText, Theme::secondary(this));
    m_skip->setPalette(quiet);

    m_title->setWordWrap(true);
    m_column->addWidget(m_title);
    m_body->setWordWrap(true);
    m_column->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    m_next->setDefault(true);
    buttons->addWidget(m_next);
    m_column->addLayout(buttons);
    m_column->addWidget(m_hint);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(255 * 0.35)));
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    connect(m_skip, &QPushButton::clicked, this, [this] { m_model.endTour(false); });
    connect(m_back, &QPushButton::clicked, this, [this] { m_model.tourBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_model.tourNext(); });
}

QPushButton *TourCard::button(const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void TourCard::showStep(const TourStep &step, int index, int count)
{
    // Read once, so the skip button and the escape hint agree.
    const bool seen = DebugFlags::tourSeen();
    // The index counts from 0: index 4 of 5 reads "5 of 5" and turns Next into Done.
    m_counter->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(count));
    m_skip->setVisible(seen);
    m_title->setText(step.title);
    m_body->setText(step.body);
    // Compared by kind, not by step: neighbouring steps with the same extra keep one widget and
    // its state.
    if (step.extra != m_extraKind) {
        if (m_extra) {
            // A click of its own button may have led here: deleted once that
            // click is over.
            m_extra->hide();
            m_extra->deleteLater();
        }
        m_extraKind = step.extra;
        // Null for a step without an extra, so the pointer does not keep the widget just scheduled
        // for deletion.
        m_extra = makeExtra(step.extra);
        // Slot 3 follows the header, title and body at 0 to 2 and comes before the buttons.
        if (m_extra)
            m_column->insertWidget(3, m_extra);
    }
    // A kept badge may show an old label. The cast yields null for other extras and for none.
    if (auto *hotkey = dynamic_cast<HotkeyExtra *>(m_extra))
        hotkey->refresh();
    m_back->setVisible(index >= 1);
    m_next->setText(index + 1 == count ? QStringLiteral("Done") : QStringLiteral("Next"));
    // Escape ends only a tour that was completed once.
    m_hint->setText(seen ? QStringLiteral("↵ next · ← back · esc skip") : QStringLiteral("↵ next · ← back"));
    // Brings the layout up to date with the new texts and visibility now, because the tour layer
    // asks for the card's height straight after.
    m_column->activate();
}

// The new widget is a child of the card, which deletes it unless showStep replaces it first.
QWidget *TourCard::makeExtra(TourStep::Extra kind)
{
    switch (kind) {
    case TourStep::Extra::drag: return new DragDemo(this);
    case TourStep::Extra::hotkey: return new HotkeyExtra(m_model, this);
    case TourStep::Extra::emoji: return new EmojiExtra(m_model, this);
    case TourStep::Extra::none: break;
    }
    return nullptr;
}

QString TourCard::counterText() const { return m_counter->text(); }
QString TourCard::hintText() const { return m_hint->text(); }

void TourCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen's width, so the border of 1 stays inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An opaque-enough fill: under it lies the dimmed picker, not a desktop.
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.96f);
    p.setBrush(fill);
    p.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.18)), 1));
    p.drawRoundedRect(shape, 12, 12);
}
