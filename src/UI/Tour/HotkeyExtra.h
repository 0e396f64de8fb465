#pragma once
#include <QWidget>

#include <functional>

class FilledLabel;
class PickerModel;
class QTimer;

// The last tour card's extra: the hot key in force with "Change…", and whether
// the session lets the program paste for the user, checked every second, with
// the way to the Accessibility guide while it does not. GUI thread only.
class HotkeyExtra : public QWidget
{
public:
    explicit HotkeyExtra(PickerModel &model, QWidget *parent = nullptr);

    // Reads the hot key's label again.
    void refresh();

    bool trusted() const { return m_trusted; }
    QString badgeText() const;

    // What the card reads of the world and how often; tests make them their own.
    struct Seams
    {
        std::function<bool()> trusted;
        int pollMs = 1000;
    };
    static Seams &seams();

private:
    void setTrusted(bool trusted);

    PickerModel &m_model;
    bool m_trusted;
    FilledLabel *m_badge;
    QWidget *m_on;
    QWidget *m_off;
    QTimer *m_timer;
};
