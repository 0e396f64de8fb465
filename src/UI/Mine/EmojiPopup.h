#pragma once
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTextEdit;

// The system has no character palette: this small popup lists the emoji
// that the colour emoji font draws, filtered by their character names, and
// types the chosen one into its text field as a palette would.
class EmojiPopup : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString emoji;
        QString name; // lower-case character names, as the library names emoji
    };

    // Opens a popup under the field; it closes when one is chosen.
    static EmojiPopup *open(QTextEdit *target);

    // Every single-character emoji the font draws, faces first;
    // built once.
    static const QList<Entry> &entries();
    // Whether every word of the filter begins a word of the name.
    static bool matches(const Entry &entry, const QString &filter);

    QLineEdit *filterField() const { return m_filter; }
    QListWidget *list() const { return m_list; }
    // Types the emoji into the field and closes.
    void choose(const QString &emoji);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EmojiPopup(QTextEdit *target);
    void applyFilter(const QString &filter);

    QPointer<QTextEdit> m_target;
    QLineEdit *m_filter = nullptr;
    QListWidget *m_list = nullptr;
};
