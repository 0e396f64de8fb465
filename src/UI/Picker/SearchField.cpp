/*
 * A line edit that sends typed text to the model as searches and claims the navigation and
 * shortcut keys before the text editing sees them. Keys come in through event() for Tab and
 * keyPressEvent() for the rest; both go to route(), which maps a key to a shortcut or command and
 * performs it, and unclaimed keys fall through to QLineEdit. In the other direction, refresh()
 * copies the placeholder, and copies the query only when the model's focus token has changed.
 */
#include "UI/Picker/SearchField.h"

#include "UI/Model/PickerModel.h"
#include "UI/Kit/Theme.h"

#include <QKeyEvent>
#include <QPointer>

#include <chrono>

namespace {

using Tab = PickerModel::Tab;

constexpr int fieldHeight = 30;

// The keypad's Enter carries the keypad modifier, as do the arrow keys on macOS; left in, it would
// make them fail the exact comparisons below.
Qt::KeyboardModifiers withoutKeypad(Qt::KeyboardModifiers modifiers) { return modifiers & ~Qt::KeypadModifier; }

}

SearchField::SearchField(PickerModel &model, QWidget *parent) : QLineEdit(parent), m_model(model)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(Theme::font(22));
    setFixedHeight(fieldHeight);
    setPlaceholderText(QStringLiteral("Search memes…"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setAutoFillBackground(false);

    // Only the user's edits search; the model setting the text does not.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // The window is reset before the search, so each edited query starts from the same size,
        // whatever it was before.
        m_model.setWindow(PickerModel::pageWindow);
        m_model.runSearch(text, std::chrono::steady_clock::now());
    });
}

void SearchField::refresh()
{
    const QString placeholder = m_model.placeholder();
    if (placeholderText() != placeholder)
        setPlaceholderText(placeholder);

    const qint64 token = m_model.focusToken();
    // With the same token the text is left alone, so a refresh while the user types does not
    // overwrite the edit or move the cursor.
    if (token == m_lastToken)
        return;
    m_lastToken = token;
    setText(m_model.query());
    QPointer<SearchField> self(this);
    // Queued, so the focus is taken after the current call has finished. Selecting everything lets
    // the next typed character replace the query.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->window())
                return;
            self->setFocus(Qt::OtherFocusReason);
            self->selectAll();
        },
        Qt::QueuedConnection);
}

// Takes bare keys only, so Shift+Left, for example, still selects text in the line edit.
std::optional<SearchField::Command> SearchField::commandFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (withoutKeypad(modifiers) != Qt::NoModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Down: return Command::moveDown;
    case Qt::Key_Up: return Command::moveUp;
    case Qt::Key_Right: return Command::moveRight;
    case Qt::Key_Left: return Command::moveLeft;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Command::insertNewline;
    case Qt::Key_Escape: return Command::cancelOperation;
    case Qt::Key_Tab: return Command::insertTab;
    default: return std::nullopt;
    }
}

// Control must be the only modifier: Ctrl+D matches, Ctrl+Shift+D does not.
std::optional<SearchField::Shortcut> SearchField::shortcutFor(int key, Qt::KeyboardModifiers modifiers)
{
    if (withoutKeypad(modifiers) != Qt::ControlModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_D: return Shortcut::favorite;
    case Qt::Key_E: return Shortcut::caption;
    case Qt::Key_1: return Shortcut::tab1;
    case Qt::Key_2: return Shortcut::tab2;
    case Qt::Key_3: return Shortcut::tab3;
    case Qt::Key_4: return Shortcut::tab4;
    default: return std::nullopt;
    }
}

bool SearchField::perform(Command command)
{
    // During a tour, Return, Right and Tab go forward, Left goes back and Escape ends it, without
    // reaching the grid.
    if (m_model.tourStep()) {
        switch (command) {
        case Command::insertNewline:
        case Command::moveRight:
        case Command::insertTab: m_model.tourNext(); return true;
        case Command::moveLeft: m_model.tourBack(); return true;
        case Command::cancelOperation: m_model.endTour(false); return true;
        // Leaves only the inner switch, so Up and Down still move the selection during a tour.
        case Command::moveDown:
        case Command::moveUp: break;
        }
    }
    switch (command) {
    case Command::moveDown: m_model.move(0, 1); break;
    case Command::moveUp: m_model.move(0, -1); break;
    case Command::moveRight: m_model.move(1, 0); break;
    case Command::moveLeft: m_model.move(-1, 0); break;
    case Command::insertNewline: m_model.insertSelected(); break;
    case Command::cancelOperation:
        // The model gets Escape first; the picker is asked to close only when handleEscape()
        // returns false.
        if (!m_model.handleEscape() && m_model.onClose)
            m_model.onClose();
        break;
    case Command::insertTab: m_model.toggleTab(); break;
    }
    return true;
}

void SearchField::perform(Shortcut shortcut)
{
    switch (shortcut) {
    case Shortcut::favorite: m_model.toggleFavoriteSelected(); break;
    case Shortcut::caption: m_model.beginCaption(); break;
    case Shortcut::tab1: m_model.switchTab(Tab::memes); break;
    case Shortcut::tab2: m_model.switchTab(Tab::collections); break;
    case Shortcut::tab3: m_model.switchTab(Tab::recent); break;
    case Shortcut::tab4: m_model.switchTab(Tab::mine); break;
    }
}

// The order of the two lookups does not matter: one needs Control, the other no modifier, so no
// key matches both. As bare Left and Right are claimed here, they move the selection and not the
// text cursor.
bool SearchField::route(QKeyEvent *event)
{
    if (const auto shortcut = shortcutFor(event->key(), event->modifiers())) {
        perform(*shortcut);
        return true;
    }
    if (const auto command = commandFor(event->key(), event->modifiers()))
        return perform(*command);
    return false;
}

bool SearchField::event(QEvent *event)
{
    // Our keys must reach keyPressEvent, not the line edit's own shortcuts;
    // Tab arrives only here, as focus keys do.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (shortcutFor(key->key(), key->modifiers()) || commandFor(key->key(), key->modifiers())) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which then
            // reaches route().
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The base class would use Tab to move the focus before keyPressEvent() saw it. Shift+Tab
        // arrives as a different key and is left to the base class.
        if (key->key() == Qt::Key_Tab && route(key)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    // A claimed key must not go on to the line edit, or it would act twice.
    if (route(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
