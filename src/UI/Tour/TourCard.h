#pragma once
#include "UI/Model/TourStep.h"

#include <QWidget>

class PickerModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The card of one tour step: the counter, "Skip tour" once a tour has been
// completed, the step's title and text, its extra widget, Back and Next or
// Done, and the key hints. Every button acts on the picker model; the card
// keeps no tour state. Its buttons never take the focus, so the search field
// keeps the keys that drive the tour. GUI thread only.
class TourCard : public QWidget
{
public:
    static constexpr int width = 330;

    explicit TourCard(PickerModel &model, QWidget *parent = nullptr);

    // Shows the step at index of count steps; the extra widget is made anew
    // only when the step's extra differs from the one shown, so its
    // animation runs on across refreshes.
    void showStep(const TourStep &step, int index, int count);

    // What the card shows, for tests and the render mode.
    QString counterText() const;
    QString hintText() const;
    QPushButton *skipButton() const { return m_skip; }
    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }
    // The step's extra widget; none for a step without one.
    QWidget *extra() const { return m_extra; }

    // A button of the card and its extras: it never takes the focus.
    static QPushButton *button(const QString &text, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeExtra(TourStep::Extra kind);

    PickerModel &m_model;
    QVBoxLayout *m_column;
    QLabel *m_counter;
    QPushButton *m_skip;
    QLabel *m_title;
    QLabel *m_body;
    QWidget *m_extra = nullptr;
    TourStep::Extra m_extraKind = TourStep::Extra::none;
    QPushButton *m_back;
    QPushButton *m_next;
    QLabel *m_hint;
};
