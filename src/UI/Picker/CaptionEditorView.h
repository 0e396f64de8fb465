#pragma once
#include <QLineEdit>
#include <QWidget>

class PickerModel;
class QLabel;
class QPushButton;

// One caption line: a one-line field bound to the top (index 0) or bottom
// (index 1) line of the caption being edited. Return inserts, Escape goes
// back, Tab and Shift+Tab move to the other line. It takes the focus when the
// model's caption focus names its line and the focus token moved.
class LineField : public QLineEdit
{
public:
    LineField(PickerModel &model, int index, const QString &placeholder, QWidget *parent = nullptr);

    // The binding's text when it differs (typing is never disturbed), and
    // the focus rule.
    void refresh();
    int index() const { return m_index; }

protected:
    bool event(QEvent *event) override;

private:
    void colourEmoji();

    PickerModel &m_model;
    const int m_index;
    qint64 m_lastToken = -1;
};

// What the panel shows while a caption is edited: the live preview, the two
// lines, a key hint, Back and Done. Everything it shows lives in the model.
class CaptionEditorView : public QWidget
{
public:
    explicit CaptionEditorView(PickerModel &model, QWidget *parent = nullptr);
    ~CaptionEditorView() override;

    void refresh();

    LineField *topField() const { return m_top; }
    LineField *bottomField() const { return m_bottom; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *doneButton() const { return m_done; }

private:
    class Preview;

    PickerModel &m_model;
    Preview *m_preview;
    LineField *m_top;
    LineField *m_bottom;
    QPushButton *m_back;
    QPushButton *m_done;
};
