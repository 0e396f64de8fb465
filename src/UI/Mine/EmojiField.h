#pragma once
#include <QTextEdit>

class MineImportModel;

// The one-line field of the "My Genmoji" window that takes emoji as they are
// typed or picked, and images as they are pasted or dropped: each emoji, and
// each image, becomes a draft and the field is cleared; anything else stays
// as typed. Plain text only: pasted HTML never makes the document load
// anything.
class EmojiField : public QTextEdit
{
    Q_OBJECT
public:
    explicit EmojiField(MineImportModel &model, QWidget *parent = nullptr);

    // The field's font: the colour emoji font first, so that emoji never
    // come from a text font in monochrome.
    static QFont emojiFont(double points);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    void textEdited();
    void clearField();

    MineImportModel &m_model;
    bool m_clearing = false;
    bool m_pending = false;
};
