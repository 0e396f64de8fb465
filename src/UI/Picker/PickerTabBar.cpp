/*
 * Turns the model's state and the widget's width into a list of pieces, each with its text and
 * rectangle. Painting, clicks and rectOf() each ask pieces() for a fresh list, so what is drawn
 * and what can be clicked agree and there is no stored geometry to keep current. A model change
 * therefore needs only a repaint, which the owning view requests.
 */
#include "UI/Picker/PickerTabBar.h"

#include "UI/Kit/Painters.h"
#include "UI/Kit/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

using Tab = PickerModel::Tab;

constexpr int gap = 6;
constexpr int tabPaddingX = 10;
constexpr int tabPaddingY = 4;

struct TabTitle
{
    const char *title;
    Tab tab;
};
// The order here is the order on screen, and the search field's shortcuts for tabs 1 to 4 follow
// the same order; change both together.
constexpr TabTitle tabTitles[] = {
    {"Memes", Tab::memes}, {"Collections", Tab::collections}, {"Recent", Tab::recent}, {"Mine", Tab::mine}};

QFont tabFont(bool selected) { return Theme::font(13, selected ? QFont::DemiBold : QFont::Normal); }

// Serves both measuring and drawing, so a text's rectangle matches the font it is painted in.
QFont fontOf(PickerTabBar::Element element, bool selectedTab)
{
    switch (element) {
    case PickerTabBar::Element::tab: return tabFont(selectedTab);
    case PickerTabBar::Element::switchHint: return Theme::font(Theme::TextStyle::caption);
    default: return Theme::font(Theme::TextStyle::callout);
    }
}

int rowHeight()
{
    // Measured with the selected font whatever the selection, so the row keeps its height when
    // tabs switch.
    return QFontMetrics(tabFont(true)).height() + 2 * tabPaddingY;
}

}

PickerTabBar::PickerTabBar(PickerModel &model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PickerTabBar::sizeHint() const { return {400, rowHeight()}; }
// A minimum width of 0 lets a narrow panel shrink the row below its hint.
QSize PickerTabBar::minimumSizeHint() const { return {0, rowHeight()}; }

QList<PickerTabBar::Piece> PickerTabBar::pieces() const
{
    // Before the widget has a height, the natural one stands in, so the rectangles are not empty.
    const int h = height() > 0 ? height() : rowHeight();
    auto sized = [&](Element element, const QString &text, bool selectedTab, int padX) {
        const int w = QFontMetrics(fontOf(element, selectedTab)).horizontalAdvance(text) + 2 * padX;
        return QRect(0, 0, w, h);
    };

    QList<Piece> left, right;
    for (const TabTitle &t : tabTitles) {
        const QString title = QString::fromUtf8(t.title);
        // Every tab is measured in the heavier selected font, so selecting one does not shift its
        // neighbours.
        left.append({Element::tab, t.tab, title, sized(Element::tab, title, true, tabPaddingX)});
    }
    // Offered on the list of collections, not inside an open one.
    if (m_model.tab() == Tab::collections && !m_model.openCollection())
        right.append({Element::importButton, Tab::memes, QStringLiteral("＋ Import folder…"),
                      sized(Element::importButton, QStringLiteral("＋ Import folder…"), false, 0)});
    if (m_model.tab() == Tab::mine)
        right.append({Element::addButton, Tab::memes, QStringLiteral("＋ Add…"),
                      sized(Element::addButton, QStringLiteral("＋ Add…"), false, 0)});
    right.append({Element::switchHint, Tab::memes, QStringLiteral("⇥ switch"),
                  sized(Element::switchHint, QStringLiteral("⇥ switch"), false, 0)});

    // Leaves x one gap past the last tab: widths of 60 and 80 go to 0 and 66, and x ends at 152.
    int x = 0;
    for (Piece &p : left) {
        p.rect.moveLeft(x);
        x += p.rect.width() + gap;
    }
    int rightWidth = 0;
    for (const Piece &p : right)
        rightWidth += p.rect.width() + gap;
    // The sum counts a gap after the last piece too, and adding one back puts that piece flush
    // right. In a width of 400, pieces of 100 and 50 sum to 162, so they start at 244 and 350, and
    // the second ends at 400.
    int rx = width() - rightWidth + gap;

    QList<Piece> out = left;
    if (m_model.openCollection()) {
        // The crumb takes what the row leaves, cut to one line.
        const QFont font = fontOf(Element::crumb, false);
        // One gap stays free before the right group: with rx at 244 and x at 152, the crumb gets
        // 86. In a narrow row this would go negative, so it stops at 0.
        const int room = std::max(0, rx - gap - x);
        const QString crumb = Painters::oneLine(QStringLiteral("›  ") + m_model.openCollection()->name,
                                                QFontMetrics(font), room);
        out.append({Element::crumb, Tab::memes, crumb, QRect(x, 0, room, h)});
    }
    for (Piece &p : right) {
        // When the row is too narrow, rx falls left of the tabs' end and x is used instead: rx 100
        // with x 152 gives 152.
        p.rect.moveLeft(std::max(rx, x));
        rx += p.rect.width() + gap;
        out.append(p);
    }
    return out;
}

// Gives the first piece of that kind, so for tabs the leftmost one, and nothing while the row does
// not show it, as with the import button on other tabs.
std::optional<QRect> PickerTabBar::rectOf(Element element) const
{
    for (const Piece &p : pieces())
        if (p.element == element)
            return p.rect;
    return std::nullopt;
}

void PickerTabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (const Piece &piece : pieces()) {
        const bool selected = piece.element == Element::tab && piece.tab == m_model.tab();
        p.setFont(fontOf(piece.element, selected));
        switch (piece.element) {
        case Element::tab: {
            if (selected) {
                QColor fill = Theme::accent(this);
                fill.setAlphaF(0.18f);
                Painters::capsule(p, piece.rect, fill);
            }
            p.setPen(selected ? Theme::accent(this) : Theme::secondary(this));
            break;
        }
        case Element::importButton:
        case Element::addButton: p.setPen(Theme::accent(this)); break;
        case Element::crumb:
        case Element::switchHint: p.setPen(Theme::secondary(this)); break;
        }
        // The crumb's rectangle spans all the room left to it, so centring would float the text in
        // the middle; the others fit their text.
        const int align = piece.element == Element::crumb ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
        p.drawText(piece.rect, align | Qt::TextSingleLine, piece.text);
    }
}

void PickerTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    // The list belongs to this call, so a model change made by the click does not disturb the
    // piece in hand.
    for (const Piece &piece : pieces()) {
        if (!piece.rect.contains(at))
            continue;
        switch (piece.element) {
        case Element::tab: m_model.switchTab(piece.tab); break;
        case Element::importButton:
            // The callback is optional; without one the click is taken and nothing happens.
            if (m_model.onImport)
                m_model.onImport();
            break;
        case Element::addButton:
            if (m_model.onImportMine)
                m_model.onImportMine();
            break;
        case Element::crumb:
        case Element::switchHint: break;
        }
        return;
    }
}
