/*
 * Builds a row with the hot key's badge and two alternative rows for the Accessibility permission,
 * and polls the permission with a timer so that the right row shows without a rebuild. The
 * permission is read through the seams, which all instances share. Both buttons end the tour
 * first, then hand over to the model's callback or to the guide. The badge is not polled: its
 * label is read again when refresh is called.
 */
#include "UI/Tour/HotkeyExtra.h"

#include "Debug/DebugFlags.h"
#include "Desktop/Accessibility.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "UI/Kit/FilledLabel.h"
#include "UI/Kit/Painters.h"
#include "UI/Model/PickerModel.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"
#include "UI/Tour/TourCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

HotkeyExtra::Seams &HotkeyExtra::seams()
{
    // The interval keeps its default of 1000 ms. A replacement belongs in place before an instance
    // is built: the constructor copies the interval, though the permission function is looked up
    // anew at each tick.
    static Seams s{[] { return Accessibility::isProcessTrusted(); }};
    return s;
}

HotkeyExtra::HotkeyExtra(PickerModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_trusted(seams().trusted()), m_timer(new QTimer(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *keyRow = new QHBoxLayout;
    m_badge = FilledLabel::hotKeyBadge(this, 0.20);
    keyRow->addWidget(m_badge);
    auto *change = TourCard::button(QStringLiteral("Change…"), this);
    keyRow->addWidget(change);
    keyRow->addStretch(1);
    column->addLayout(keyRow);

    const QFont caption = Theme::font(Theme::TextStyle::caption);
    m_on = new QWidget(this);
    auto *onRow = new QHBoxLayout(m_on);
    onRow->setContentsMargins(0, 0, 0, 0);
    onRow->setSpacing(4);
    auto *mark = new QLabel(m_on);
    const int side = QFontMetrics(caption).height();
    mark->setPixmap(Painters::checkmark(side, Theme::green(), devicePixelRatioF()));
    onRow->addWidget(mark);
    onRow->addWidget(textLabel(m_on, QStringLiteral("Accessibility is on: ↵ pastes for you."), caption, Theme::green()));
    onRow->addStretch(1);
    column->addWidget(m_on);

    m_off = new QWidget(this);
    auto *offRow = new QHBoxLayout(m_off);
    offRow->setContentsMargins(0, 0, 0, 0);
    auto *allow = TourCard::button(QStringLiteral("Allow Accessibility…"), m_off);
    offRow->addWidget(allow);
    offRow->addWidget(textLabel(m_off, QStringLiteral("Without it, ↵ only copies."), caption, Theme::secondary(this)));
    offRow->addStretch(1);
    column->addWidget(m_off);

    // The callback is optional. The lambda still uses this object after ending the tour, so that
    // call must not destroy it synchronously.
    connect(change, &QPushButton::clicked, this, [this] {
        m_model.endTour(false);
        if (m_model.onChangeHotKey)
            m_model.onChangeHotKey();
    });
    connect(allow, &QPushButton::clicked, this, [this] {
        m_model.endTour(false);
        AccessibilityGuide::show();
    });
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(seams().pollMs);
    connect(m_timer, &QTimer::timeout, this, [this] { setTrusted(seams().trusted()); });
    m_timer->start();

    setTrusted(m_trusted);
    refresh();
}

void HotkeyExtra::refresh() { m_badge->setText(DebugFlags::hotKey().label); }

QString HotkeyExtra::badgeText() const { return m_badge->text(); }

void HotkeyExtra::setTrusted(bool trusted)
{
    m_trusted = trusted;
    // One row shows at a time. Swapping them can change the card's height, which the tour layer
    // notices through the card's layout request.
    m_on->setVisible(trusted);
    m_off->setVisible(!trusted);
}
