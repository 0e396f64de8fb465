#include "UI/Windows/OnboardingView.h"

#include "Debug/DebugFlags.h"
#include "UI/Windows/AccessibilityGuide.h"
#include "UI/Kit/FilledLabel.h"
#include "UI/Kit/Painters.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 520;

QHBoxLayout *row(QWidget *parent)
{
    auto *layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

}

OnboardingView::OnboardingView(std::function<void()> onChangeHotKey, std::function<void(bool)> onDone, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_onChangeHotKey(std::move(onChangeHotKey))
    , m_onDone(std::move(onDone))
    , m_trusted(AccessibilityGuide::seams().trusted())
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Gorvane"));

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(18);
    QFont titleFont = Theme::font(Theme::TextStyle::title2);
    titleFont.setBold(true);
    stack->addWidget(textLabel(this, QStringLiteral("Welcome to Gorvane"), titleFont));
    stack->addWidget(textLabel(this, QStringLiteral("Find the right meme in seconds, from any app."),
                               Theme::font(Theme::TextStyle::body), Theme::secondary(this)));
    stack->addWidget(step(QStringLiteral("1"), QStringLiteral("Open it from anywhere"), hotKeyStep()));
    stack->addWidget(step(QStringLiteral("2"), QStringLiteral("Allow auto-paste (optional)"), accessStep()));
    stack->addWidget(step(QStringLiteral("3"), QStringLiteral("Help improve search (optional)"), shareStep()));

    auto *end = new QHBoxLayout;
    end->addStretch(1);
    auto *start = new QPushButton(QStringLiteral("Start the tour"), this);
    start->setDefault(true);
    end->addWidget(start);
    stack->addLayout(end);
    connect(start, &QPushButton::clicked, this, [this] { m_onDone(true); });
    // Not a dialog, so Return reaches the default button through shortcuts.
    for (int key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, start, &QPushButton::click);

    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(AccessibilityGuide::seams().pollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_trusted = AccessibilityGuide::seams().trusted();
        refresh();
    });
    m_timer.start();

    refresh();
}

QWidget *OnboardingView::step(const QString &number, const QString &title, QWidget *content)
{
    auto *widget = new QWidget(this);
    auto *layout = row(widget);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
    auto *badge = new FilledLabel(number, widget, 13, Theme::faded(Theme::accent(this), 0.25));
    badge->setFont(Theme::font(Theme::TextStyle::headline));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(26, 26);
    layout->addWidget(badge, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(textLabel(widget, title, Theme::font(Theme::TextStyle::headline)));
    content->setParent(widget);
    column->addWidget(content);
    layout->addLayout(column, 1);
    return widget;
}

QWidget *OnboardingView::hotKeyStep()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *press = new QWidget(content);
    auto *line = row(press);
    line->addWidget(textLabel(press, QStringLiteral("Press"), Theme::font(Theme::TextStyle::body),
                              Theme::secondary(this)));
    m_hotKey = FilledLabel::hotKeyBadge(press, 0.18);
    line->addWidget(m_hotKey);
    auto *change = new QPushButton(QStringLiteral("Change…"), press);
    line->addWidget(change);
    line->addStretch(1);
    connect(change, &QPushButton::clicked, this, [this] { m_onChangeHotKey(); });
    column->addWidget(press);
    column->addWidget(wrapped(textLabel(
        content, QStringLiteral("Type to search, then press Enter to paste, or drag a meme into the chat."),
        Theme::font(Theme::TextStyle::caption), Theme::secondary(this))));
    return content;
}

QWidget *OnboardingView::accessStep()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);

    m_trustedRow = new QWidget(content);
    auto *on = row(m_trustedRow);
    auto *icon = new QLabel(m_trustedRow);
    const QFont body = Theme::font(Theme::TextStyle::body);
    icon->setPixmap(Painters::checkmark(QFontMetrics(body).height(), Theme::green(), devicePixelRatioF()));
    on->addWidget(icon);
    on->addWidget(wrapped(textLabel(m_trustedRow, QStringLiteral("Accessibility is on. Enter pastes for you."), body,
                                    Theme::green())),
                  1);
    column->addWidget(m_trustedRow);

    m_untrustedRow = new QWidget(content);
    auto *off = row(m_untrustedRow);
    auto *grant = new QPushButton(QStringLiteral("Grant Accessibility…"), m_untrustedRow);
    off->addWidget(grant);
    off->addWidget(wrapped(textLabel(m_untrustedRow, AccessibilityGuide::withoutItText(),
                                     Theme::font(Theme::TextStyle::caption), Theme::secondary(this))),
                   1);
    connect(grant, &QPushButton::clicked, this, [] { AccessibilityGuide::show(); });
    column->addWidget(m_untrustedRow);
    return content;
}

QWidget *OnboardingView::shareStep()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_share = new QCheckBox(QStringLiteral("Share anonymous usage"), content);
    m_share->setChecked(DebugFlags::shareUsage());
    connect(m_share, &QCheckBox::toggled, this, [](bool on) { DebugFlags::setShareUsage(on); });
    column->addWidget(m_share);
    column->addWidget(wrapped(textLabel(
        content,
        QStringLiteral("If on, we send what you typed in the search box, the ids of the top results, which meme you "
                       "picked, its position and the time. No name, no account, nothing from your chats or screen. "
                       "Off by default. Change it any time from the system tray icon."),
        Theme::font(Theme::TextStyle::caption), Theme::secondary(this))));
    return content;
}

void OnboardingView::refresh()
{
    m_hotKey->setText(DebugFlags::hotKey().label);
    m_trustedRow->setVisible(m_trusted);
    m_untrustedRow->setVisible(!m_trusted);
    WindowPlacement::fitHeight(this, kWidth);
}

void OnboardingView::closeEvent(QCloseEvent *event)
{
    // "Start the tour" is the one way out.
    event->ignore();
}
