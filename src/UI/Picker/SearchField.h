#pragma once
#include <QLineEdit>

#include <optional>

class PickerModel;

// The picker's one text input, and where the keyboard drives the picker:
// each edit the user makes runs the current tab's search, timed from the
// keystroke; arrows, Return, Escape and Tab move, paste, close and switch tabs
// (during a tour Left, Right, Return, Tab and Escape belong to the tour);
// Ctrl+D, Ctrl+E and Ctrl+1 to Ctrl+4 mark a favorite, start a caption and
// pick a tab. The text flows back from the model only when its focus token
// changes, so a refresh never disturbs what the user is typing.
class SearchField : public QLineEdit
{
public:
    // The editing commands the field routes instead of editing.
    enum class Command { moveDown, moveUp, moveRight, moveLeft, insertNewline, cancelOperation, insertTab };
    // The in-panel shortcuts.
    enum class Shortcut { favorite, caption, tab1, tab2, tab3, tab4 };

    explicit SearchField(PickerModel &model, QWidget *parent = nullptr);

    // Applies the placeholder and, when the focus token moved, the query,
    // focus and a whole selection.
    void refresh();

    // The command a key names: plain keys only (the keypad counts as plain).
    static std::optional<Command> commandFor(int key, Qt::KeyboardModifiers modifiers);
    // The shortcut a key names: Ctrl and nothing else (the keypad aside).
    static std::optional<Shortcut> shortcutFor(int key, Qt::KeyboardModifiers modifiers);

    // The routing table: true when the command was handled.
    bool perform(Command command);
    void perform(Shortcut shortcut);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool route(QKeyEvent *event);

    PickerModel &m_model;
    qint64 m_lastToken = -1;
};
