#pragma once
#include <QWidget>

class PickerModel;
class QLabel;
class QLineEdit;

// A plain stand-in for the picker's view tree until that lands: a search
// field with the picker's keys, the first matches and the status line.
class PanelPlaceholder : public QWidget
{
public:
    explicit PanelPlaceholder(PickerModel &model, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    PickerModel &m_model;
    QLineEdit *m_field;
    QLabel *m_list;
    QLabel *m_status;
};
