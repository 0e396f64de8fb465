#include "UI/Windows/AccessibilityGuide.h"

#include "Data/InternetDate.h"
#include "Desktop/Accessibility.h"
#include "Platform/Defaults.h"
#include "Platform/Dispatch.h"
#include "UI/Kit/Painters.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString kAskedAt = QStringLiteral("axGuideAskedAt");
constexpr qint64 kWeek = 604800;

// A settings switch for show: it flips when told to and takes no clicks.
class DemoSwitch : public QWidget
{
public:
    explicit DemoSwitch(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(38, 22);
        m_slide.setDuration(400);
        m_slide.setEasingCurve(QEasingCurve::InOutQuad);
        connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_position = value.toDouble();
            update();
        });
    }

    bool isOn() const { return m_on; }

    void setOn(bool on)
    {
        if (on == m_on)
            return;
        m_on = on;
        m_slide.stop();
        if (!Theme::animations() || !isVisible()) {
            m_position = on ? 1 : 0;
            update();
            return;
        }
        m_slide.setStartValue(m_position);
        m_slide.setEndValue(on ? 1.0 : 0.0);
        m_slide.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor off = Theme::faded(Theme::primary(this), 0.18);
        const QColor on = Theme::accent(this);
        QColor fill;
        fill.setRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
                     off.greenF() + (on.greenF() - off.greenF()) * m_position,
                     off.blueF() + (on.blueF() - off.blueF()) * m_position,
                     off.alphaF() + (on.alphaF() - off.alphaF()) * m_position);
        Painters::capsule(p, track, fill);
        const double knob = track.height() - 4;
        const QRectF knobRect(track.left() + 2 + (track.width() - knob - 4) * m_position, track.top() + 2, knob, knob);
        p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
        p.setBrush(Qt::white);
        p.drawEllipse(knobRect);
    }

private:
    bool m_on = false;
    double m_position = 0;
    QVariantAnimation m_slide;
};

// The row the user looks for: the program's icon and name and its switch,
// ringed in the accent colour until pasting works.
class MockRow : public QWidget
{
public:
    explicit MockRow(QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        auto *icon = new QLabel(this);
        QIcon appIcon = QApplication::windowIcon();
        if (appIcon.isNull())
            appIcon = QIcon(QStringLiteral(":/menubar.png"));
        icon->setPixmap(appIcon.pixmap(34, 34));
        icon->setFixedSize(34, 34);
        row->addWidget(icon);
        row->addWidget(textLabel(this, QStringLiteral("Gorvane"), Theme::font(Theme::TextStyle::body)));
        row->addStretch(1);
        m_switch = new DemoSwitch(this);
        row->addWidget(m_switch);
    }

    DemoSwitch *demoSwitch() const { return m_switch; }

    void setRinged(bool ringed)
    {
        m_ringed = ringed;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Painters::roundedRect(p, rect(), 10, Theme::faded(Theme::secondary(this), 0.12), Theme::accent(this),
                              m_ringed ? 2 : 0);
    }

private:
    DemoSwitch *m_switch = nullptr;
    bool m_ringed = true;
};

// The guide's content: polls the trust check and flips the switch while it
// lives.
class GuideView : public QWidget
{
public:
    GuideView(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowStaysOnTopHint)
        , m_onClose(std::move(onClose))
        , m_trusted(AccessibilityGuide::seams().trusted())
    {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setWindowTitle(QStringLiteral("Turn on Accessibility"));

        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(24, 24, 24, 24);
        stack->setSpacing(16);
        QFont titleFont = Theme::font(Theme::TextStyle::title3);
        titleFont.setBold(true);
        m_title = textLabel(this, QString(), titleFont);
        m_title->setAlignment(Qt::AlignCenter);
        stack->addWidget(m_title);
        auto *needs = textLabel(this,
                                Accessibility::pastingNeeds
                                    + QStringLiteral(" Log in to an Xorg session, or run Gorvane under XWayland."),
                                Theme::font(Theme::TextStyle::callout), Theme::secondary(this));
        needs->setAlignment(Qt::AlignCenter);
        needs->setWordWrap(true);
        stack->addWidget(needs);
        m_row = new MockRow(this);
        stack->addWidget(m_row);
        m_caption = textLabel(this, QString(), Theme::font(Theme::TextStyle::caption), Theme::secondary(this));
        m_caption->setAlignment(Qt::AlignCenter);
        m_caption->setWordWrap(true);
        stack->addWidget(m_caption);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        m_close = new QPushButton(this);
        buttons->addWidget(m_close);
        buttons->addStretch(1);
        stack->addLayout(buttons);
        connect(m_close, &QPushButton::clicked, this, [this] { m_onClose(); });

        m_poll.setTimerType(Qt::PreciseTimer);
        m_poll.setInterval(AccessibilityGuide::seams().pollMs);
        connect(&m_poll, &QTimer::timeout, this, &GuideView::poll);
        m_poll.start();
        m_flip.setTimerType(Qt::PreciseTimer);
        m_flip.setInterval(AccessibilityGuide::seams().flipMs);
        connect(&m_flip, &QTimer::timeout, this, [this] {
            m_on = !m_on;
            refresh();
        });
        m_flip.start();

        refresh();
    }

private:
    void poll()
    {
        if (m_trusted || !AccessibilityGuide::seams().trusted())
            return;
        m_trusted = true;
        refresh();
        Dispatch::after(AccessibilityGuide::seams().closeMs, this, [this] { m_onClose(); });
    }

    void refresh()
    {
        m_title->setText(m_trusted ? QStringLiteral("All set. Enter pastes for you.")
                                   : QStringLiteral("Switch Gorvane on"));
        m_caption->setText(m_trusted ? QStringLiteral("You can close this window.")
                                     : AccessibilityGuide::withoutItText());
        m_close->setText(m_trusted ? QStringLiteral("Done") : QStringLiteral("Not now"));
        m_row->setRinged(!m_trusted);
        m_row->demoSwitch()->setOn(m_on || m_trusted);
        WindowPlacement::fitHeight(this, 400);
    }

    std::function<void()> m_onClose;
    bool m_trusted;
    bool m_on = false;
    QLabel *m_title = nullptr;
    QLabel *m_caption = nullptr;
    MockRow *m_row = nullptr;
    QPushButton *m_close = nullptr;
    QTimer m_poll;
    QTimer m_flip;
};

QPointer<GuideView> &guide()
{
    static QPointer<GuideView> window;
    return window;
}

void drop()
{
    // The view may be in its own button's click: it goes once that returned.
    if (GuideView *view = guide()) {
        guide() = nullptr;
        view->hide();
        view->deleteLater();
    }
}

}

namespace AccessibilityGuide {

Seams &seams()
{
    static Seams seams{&Accessibility::isProcessTrusted, &QDateTime::currentDateTimeUtc};
    return seams;
}

QString withoutItText()
{
    return QStringLiteral("Without it, Enter only copies and you press Ctrl+V. Drag works either way.");
}

QWidget *window()
{
    return guide();
}

void showIfDue()
{
    if (seams().trusted())
        return;
    const QJsonValue stored = Defaults::standard().value(kAskedAt);
    const auto askedAt = stored.isString() ? InternetDate::parse(stored.toString()) : std::nullopt;
    if (askedAt && askedAt->secsTo(seams().now()) < kWeek)
        return;
    show();
}

void show()
{
    if (seams().trusted())
        return;
    Defaults::standard().set(kAskedAt, InternetDate::text(seams().now()));
    if (GuideView *view = guide()) {
        WindowPlacement::front(view);
        return;
    }
    auto *view = new GuideView(&drop);
    WindowPlacement::centre(view);
    guide() = view;
    WindowPlacement::front(view);
}

}
