/*
 * Shows a searchable grid of emoji and inserts the chosen one at the target's cursor. The entries
 * are computed on first use and shared by later popups; the grid is filled in the same order, and
 * the filter relies on that to pair cells with entries by index. Typing stays in the search field,
 * whose key presses are watched for Return and Down. Return, a click and an activation end in the
 * same step, which inserts the text and closes the popup, and closing deletes it.
 */
#include "UI/Mine/EmojiPopup.h"

#include "Data/GenmojiImporter.h"
#include "UI/Mine/EmojiField.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <unicode/uchar.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kCellSide = 34;

// Emoji shown as text by default take U+FE0F to ask for the emoji form.
QString emojiForm(UChar32 scalar)
{
    // Reads the scalar as a UCS-4 string of length one; above U+FFFF the result holds two UTF-16
    // units, so its size is not its character count.
    QString text = QString::fromUcs4(reinterpret_cast<const char32_t *>(&scalar), 1);
    if (!u_hasBinaryProperty(scalar, UCHAR_EMOJI_PRESENTATION))
        text += QChar(0xFE0F);
    return text;
}

// Index of the first range that holds the scalar, or 5 when none does, which sorts last: U+1F600
// gives 0, U+2764 gives 5. The order of the table is the order on screen, not the numeric one.
int groupOf(uint scalar)
{
    const std::pair<uint, uint> groups[] = {
        {0x1F600, 0x1F64F}, {0x1F90C, 0x1F9FF}, {0x1F300, 0x1F5FF}, {0x1F680, 0x1F6FF}, {0x1FA70, 0x1FAFF}};
    for (int i = 0; i < int(std::size(groups)); ++i)
        if (scalar >= groups[i].first && scalar <= groups[i].second)
            return i;
    return int(std::size(groups));
}

}

const QList<EmojiPopup::Entry> &EmojiPopup::entries()
{
    // The first call measures a font, so it needs the GUI application to exist.
    static const QList<Entry> all = [] {
        QList<Entry> list;
        const QFontMetrics metrics(EmojiField::emojiFont(18));
        // Starting past ASCII passes over the digits, # and *, which carry the emoji property as
        // well.
        for (UChar32 c = 0x80; c <= 0x1FFFF; ++c) {
            // Skin tones, flags' letters, keycap parts and joiners only
            // make sense inside a sequence.
            if (!u_hasBinaryProperty(c, UCHAR_EMOJI) || u_hasBinaryProperty(c, UCHAR_EMOJI_COMPONENT)
                || u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR))
                continue;
            if (!metrics.inFontUcs4(uint(c)))
                continue;
            const QString emoji = emojiForm(c);
            if (!GenmojiImporter::isEmoji(emoji))
                continue;
            list.append({emoji, GenmojiImporter::name(emoji)});
        }
        // Faces first, then the other pictographs, then symbols.
        std::stable_sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) {
            // Compares the leading scalar, so a trailing U+FE0F has no influence; the stable sort
            // keeps code point order within a group.
            return groupOf(a.emoji.toUcs4().first()) < groupOf(b.emoji.toUcs4().first());
        });
        return list;
    }();
    return all;
}

// Word order does not matter: "fa gr" fits "grinning face", while "rin" does not, as it begins no
// word. A filter without words fits every entry. Just the filter is lower-cased here, so names
// must already be in lower case.
bool EmojiPopup::matches(const Entry &entry, const QString &filter)
{
    const QStringList nameWords = entry.name.split(u' ', Qt::SkipEmptyParts);
    for (const QString &word : filter.toLower().split(u' ', Qt::SkipEmptyParts)) {
        if (std::none_of(nameWords.begin(), nameWords.end(), [&](const QString &n) { return n.startsWith(word); }))
            return false;
    }
    return true;
}

EmojiPopup *EmojiPopup::open(QTextEdit *target)
{
    auto *popup = new EmojiPopup(target);
    popup->move(target->mapToGlobal(QPoint(0, target->height() + 2)));
    popup->show();
    popup->m_filter->setFocus(Qt::PopupFocusReason);
    return popup;
}

EmojiPopup::EmojiPopup(QTextEdit *target)
    : QWidget(target, Qt::Popup)
    , m_target(target)
{
    // The popup frees itself once closed, so a pointer returned by open() must not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Comes to 12 * 34 + 24 = 432 by 8 * 34 + 48 = 320; the additions make room for the margins
    // and the search field.
    resize(12 * kCellSide + 24, 8 * kCellSide + 48);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(6);
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("Search"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    stack->addWidget(m_filter);

    m_list = new QListWidget(this);
    m_list->setViewMode(QListView::IconMode);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    m_list->setGridSize(QSize(kCellSide, kCellSide));
    m_list->setFont(EmojiField::emojiFont(22));
    for (const Entry &entry : entries()) {
        auto *item = new QListWidgetItem(entry.emoji, m_list);
        item->setToolTip(entry.name);
        item->setTextAlignment(Qt::AlignCenter);
        item->setSizeHint(QSize(kCellSide, kCellSide));
    }
    stack->addWidget(m_list, 1);

    connect(m_filter, &QLineEdit::textEdited, this, &EmojiPopup::applyFilter);
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { choose(item->text()); });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { choose(item->text()); });
}

void EmojiPopup::applyFilter(const QString &filter)
{
    const QList<Entry> &all = entries();
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        // Holds as long as the list is neither sorted nor changed after the constructor filled it.
        const bool shown = matches(all[i], filter);
        m_list->item(i)->setHidden(!shown);
        if (shown && !first)
            first = m_list->item(i);
    }
    // Without a match this clears the current item, and Return then inserts nothing.
    m_list->setCurrentItem(first);
}

bool EmojiPopup::eventFilter(QObject *watched, QEvent *event)
{
    // Return takes the current match; Down walks into the list.
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QListWidgetItem *item = m_list->currentItem(); item && !item->isHidden())
                choose(item->text());
            // Return is consumed even without a match, so the search field does not handle it as
            // well.
            return true;
        }
        if (key == Qt::Key_Down) {
            m_list->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmojiPopup::choose(const QString &emoji)
{
    if (QTextEdit *target = m_target) {
        target->setFocus(Qt::PopupFocusReason);
        // textCursor() returns a copy, but inserting through it still edits the document and
        // replaces the selected text.
        target->textCursor().insertText(emoji);
    }
    close();
}
