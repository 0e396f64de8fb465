#pragma once
#include <QWidget>

class PickerModel;
class QLabel;
class QToolButton;

// The status line under the grid: the Accessibility warning while pasting
// only copies, the model's status text, and the "⋯" menu button. Every text
// is shown as plain text, whatever it holds.
class PickerFooter : public QWidget
{
public:
    explicit PickerFooter(PickerModel &model, QWidget *parent = nullptr);

    void refresh();

    QLabel *warning() const { return m_warning; }
    QLabel *status() const { return m_status; }
    QToolButton *menuButton() const { return m_menu; }

private:
    PickerModel &m_model;
    QLabel *m_warning;
    QLabel *m_status;
    QToolButton *m_menu;
};
