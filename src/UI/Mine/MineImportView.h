#pragma once
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QUuid>
#include <QWidget>

class Coalescer;
class EmojiField;
class MineImportModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The content of the "My Genmoji" window: the drop zone, the emoji field and
// the Paste button bring things in; the drafts wait to be saved; below them,
// what the library holds, each row editable and deletable. Every gesture is
// an operation of the model or a call on its library.
class MineImportView : public QWidget
{
    Q_OBJECT
public:
    class DropZone;
    class DraftRow;
    class SavedRow;

    static constexpr QSize minimumContentSize{520, 460};

    explicit MineImportView(MineImportModel &model, QWidget *parent = nullptr);
    ~MineImportView() override;

    MineImportModel &model() const { return m_model; }
    DropZone *dropZone() const { return m_dropZone; }
    EmojiField *emojiField() const { return m_emojiField; }
    // True while the delete-all confirmation is shown.
    bool confirmDeleteAll() const { return m_confirmDeleteAll; }

    // The buttons' actions.
    void openEmojiPicker();
    void paste();
    void askDeleteAll();

    // Library changes made here: the library call, the saved list read again
    // where the list changed, then the model's onChange.
    void deleteAll();
    void deleteItem(const QString &id);
    void commit(const QString &id, const QString &title, const QString &description);

private:
    void refresh();
    void fitMinimumSize();
    void refreshDrafts();
    void refreshSaved();

    MineImportModel &m_model;
    Coalescer *m_coalescer = nullptr;
    bool m_confirmDeleteAll = false;
    // The height before drafts made the window grow, and the height they
    // made it; 0 while it has not grown for them.
    int m_grownFrom = 0;
    int m_grownTo = 0;

    DropZone *m_dropZone = nullptr;
    EmojiField *m_emojiField = nullptr;
    QLabel *m_note = nullptr;
    QWidget *m_drafts = nullptr;
    QPushButton *m_saveAll = nullptr;
    QVBoxLayout *m_draftRows = nullptr;
    QLabel *m_savedHeader = nullptr;
    QPushButton *m_deleteAll = nullptr;
    QLabel *m_emptyText = nullptr;
    QScrollArea *m_savedScroll = nullptr;
    QVBoxLayout *m_savedRows = nullptr;
    QHash<QUuid, DraftRow *> m_draftRowsById;
    QHash<QString, SavedRow *> m_savedRowsById;
};
