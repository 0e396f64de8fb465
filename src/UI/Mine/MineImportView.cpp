/*
 * Builds the window's fixed widgets once and then redraws the changing parts from the model.
 * Gestures go to the model or its library; a coalescer watching the model calls refresh, which
 * updates the note, the draft rows and the saved rows and then fits the window's height. Rows are
 * kept by id from one refresh to the next, so a refresh does not disturb a text being typed. The
 * view holds the model by reference and must be destroyed before it.
 */
#include "UI/Mine/MineImportView.h"

#include "Data/GenmojiImporter.h"
#include "Desktop/SystemPasteboard.h"
#include "UI/Kit/Coalescer.h"
#include "UI/Mine/EmojiField.h"
#include "UI/Mine/EmojiPopup.h"
#include "UI/Mine/MineImportDropZone.h"
#include "UI/Mine/MineImportModel.h"
#include "UI/Mine/MineImportRows.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Puts the widgets into the layout in this order, after its fixed head, and
// shows the new ones now: a layout would show them only at the next turn,
// and until then leaves them out of the minimum size.
template <typename Row>
void reorder(QVBoxLayout *layout, const QList<Row *> &rows)
{
    // All the rows come out first, so that position i counts just the rows already placed.
    // Anything still in the layout moves behind them: with three saved rows at 0, 1 and 2, the
    // list's stretch ends up after them, as do removed rows awaiting deletion.
    for (Row *row : rows)
        layout->removeWidget(row);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        layout->insertWidget(int(i), rows[i]);
        rows[i]->show();
    }
}

}

MineImportView::MineImportView(MineImportModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(12);

    QFont titleFont = Theme::font(Theme::TextStyle::title2);
    titleFont.setBold(true);
    stack->addWidget(textLabel(this, QStringLiteral("My Genmoji"), titleFont));
    auto *intro = textLabel(this,
                            QStringLiteral("Bring your own Genmoji and images. They stay on this computer: nothing is "
                                           "uploaded."),
                            Theme::font(Theme::TextStyle::callout), Theme::secondary(this));
    intro->setWordWrap(true);
    stack->addWidget(intro);

    m_dropZone = new DropZone(this);
    m_dropZone->onOffer = [this](GenmojiImporter::Offer offer) { m_model.receiveOffer(std::move(offer)); };
    stack->addWidget(m_dropZone);

    auto *pick = new QHBoxLayout;
    pick->setSpacing(8);
    pick->addWidget(textLabel(this, QStringLiteral("Or pick one:"), Theme::font(Theme::TextStyle::callout),
                              Theme::secondary(this)));
    m_emojiField = new EmojiField(m_model, this);
    pick->addWidget(m_emojiField, 1);
    auto *picker = new QPushButton(QStringLiteral("Emoji picker"), this);
    auto *pasteButton = new QPushButton(QStringLiteral("Paste Ctrl+V"), this);
    // A text field with the focus pastes into itself first.
    pasteButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    pick->addWidget(picker);
    pick->addWidget(pasteButton);
    stack->addLayout(pick);
    connect(picker, &QPushButton::clicked, this, &MineImportView::openEmojiPicker);
    connect(pasteButton, &QPushButton::clicked, this, &MineImportView::paste);

    m_note = textLabel(this, QString(), Theme::font(Theme::TextStyle::callout), Theme::orange());
    m_note->setWordWrap(true);
    stack->addWidget(m_note);

    m_drafts = new QWidget(this);
    auto *drafts = new QVBoxLayout(m_drafts);
    drafts->setContentsMargins(0, 0, 0, 0);
    drafts->setSpacing(12);
    auto *draftsHeader = new QHBoxLayout;
    draftsHeader->addWidget(textLabel(m_drafts, QStringLiteral("To save"), Theme::font(Theme::TextStyle::headline)));
    draftsHeader->addStretch(1);
    m_saveAll = new QPushButton(m_drafts);
    draftsHeader->addWidget(m_saveAll);
    drafts->addLayout(draftsHeader);
    m_draftRows = new QVBoxLayout;
    m_draftRows->setContentsMargins(0, 0, 0, 0);
    m_draftRows->setSpacing(12);
    drafts->addLayout(m_draftRows);
    stack->addWidget(m_drafts);
    connect(m_saveAll, &QPushButton::clicked, this, [this] { m_model.saveAll(); });

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    auto *savedHeader = new QHBoxLayout;
    m_savedHeader = textLabel(this, QString(), Theme::font(Theme::TextStyle::headline));
    savedHeader->addWidget(m_savedHeader);
    savedHeader->addStretch(1);
    m_deleteAll = new QPushButton(QStringLiteral("Delete all…"), this);
    savedHeader->addWidget(m_deleteAll);
    stack->addLayout(savedHeader);
    connect(m_deleteAll, &QPushButton::clicked, this, &MineImportView::askDeleteAll);

    m_emptyText = textLabel(this, QStringLiteral("Nothing saved yet. Drop a Genmoji or an image above."),
                            Theme::font(Theme::TextStyle::body), Theme::secondary(this));
    stack->addWidget(m_emptyText);

    m_savedScroll = new QScrollArea(this);
    m_savedScroll->setWidgetResizable(true);
    m_savedScroll->setFrameShape(QFrame::NoFrame);
    m_savedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_savedScroll->setMinimumHeight(96);
    auto *list = new QWidget(m_savedScroll);
    m_savedRows = new QVBoxLayout(list);
    m_savedRows->setContentsMargins(0, 0, 0, 0);
    m_savedRows->setSpacing(6);
    // Keeps a short list at the top of the scroll area; reorder inserts the rows before this
    // stretch.
    m_savedRows->addStretch(1);
    m_savedScroll->setWidget(list);
    stack->addWidget(m_savedScroll, 1);
    // While the saved list is shown, its factor of 1 claims the spare height. With the list
    // hidden, this spacer can take that height instead, so the widgets above are not spread apart.
    stack->addStretch(0);

    // Created after the widgets that refresh writes to, and before the first refresh, which
    // already uses the coalescer. That first call is needed because the counts and the visibility
    // are set nowhere else.
    m_coalescer = new Coalescer([this] { refresh(); }, this);
    m_coalescer->watch(&m_model);
    refresh();
}

MineImportView::~MineImportView()
{
    // The model can outlive the view, and the field is a child that goes with it. The pointer is
    // cleared only while it still names this view's field, so one registered by another view
    // stays.
    if (m_model.emojiField == m_emojiField)
        m_model.emojiField = nullptr;
}

void MineImportView::refresh()
{
    // This pass reads the model's whole present state, so a refresh still pending would only
    // repeat it.
    m_coalescer->cancel();
    m_note->setText(m_model.note());
    m_note->setVisible(!m_model.note().isEmpty());
    refreshDrafts();
    refreshSaved();
    // Comes last, because it measures the layout that the new and hidden rows leave behind.
    fitMinimumSize();
}

void MineImportView::fitMinimumSize()
{
    // The drafts do not scroll: the window grows to show them all, and gives
    // the room back as they go, unless the user has resized it meanwhile.
    const QSize minimum = layout()->totalMinimumSize().expandedTo(minimumContentSize);
    // Example: at height 560 a minimum of 700 grows the window, giving m_grownFrom 560 and
    // m_grownTo 700. When the minimum falls to 620 the window shrinks to 620, and at 460 it stops
    // at 560 and both fields return to 0. Had the user dragged it to 800 meanwhile, the mismatch
    // with 700 would clear both and the height would stay.
    const int before = height();
    if (m_grownTo != 0 && before != m_grownTo)
        m_grownFrom = m_grownTo = 0;
    setMinimumSize(minimum);
    // setMinimumSize enlarges a smaller widget at once, so a height above the earlier one means
    // that the minimum forced it. Further growth keeps the first m_grownFrom.
    if (height() > before) {
        if (m_grownFrom == 0)
            m_grownFrom = before;
        m_grownTo = height();
    } else if (m_grownFrom != 0 && minimum.height() < height()) {
        const int target = std::max(minimum.height(), m_grownFrom);
        resize(width(), target);
        m_grownTo = target;
        if (target == m_grownFrom)
            m_grownFrom = m_grownTo = 0;
    }
}

void MineImportView::refreshDrafts()
{
    const QList<MineImportModel::Draft> &drafts = m_model.drafts();
    m_drafts->setVisible(!drafts.isEmpty());
    m_saveAll->setText(QStringLiteral("Save all (") + QString::number(drafts.size()) + QLatin1Char(')'));

    QHash<QUuid, DraftRow *> kept;
    QList<DraftRow *> order;
    for (const MineImportModel::Draft &d : drafts) {
        // Taking a row out of the old map marks it as still in use; what remains afterwards has no
        // draft any more. With rows A, B, C and drafts A, C, D, the rows A and C are reused, D is
        // built and B is left over.
        DraftRow *row = m_draftRowsById.take(d.id);
        if (!row)
            row = new DraftRow(m_model, d.id, m_drafts);
        kept.insert(d.id, row);
        order.append(row);
    }
    for (DraftRow *gone : std::as_const(m_draftRowsById)) {
        // Hidden at once, since a hidden widget no longer counts in the layout's size, while the
        // deletion waits for the event loop.
        gone->hide();
        gone->deleteLater(); // it may be the row whose button is being handled
    }
    m_draftRowsById = std::move(kept);
    reorder(m_draftRows, order);
    // The stack keeps the drafts' minimum size until told it changed.
    m_drafts->updateGeometry();
}

void MineImportView::refreshSaved()
{
    const QList<MineLibrary::Item> &saved = m_model.saved();
    m_savedHeader->setText(QStringLiteral("Saved (") + QString::number(saved.size()) + QLatin1Char(')'));
    m_deleteAll->setVisible(!saved.isEmpty());
    m_emptyText->setVisible(saved.isEmpty());
    m_savedScroll->setVisible(!saved.isEmpty());

    QWidget *list = m_savedScroll->widget();
    QHash<QString, SavedRow *> kept;
    QList<SavedRow *> order;
    for (const MineLibrary::Item &item : saved) {
        // Same matching by id as for the drafts, except that a reused row is also given the item
        // as now listed.
        SavedRow *row = m_savedRowsById.take(item.id);
        if (row)
            row->setItem(item);
        else
            row = new SavedRow(*this, item, list);
        kept.insert(item.id, row);
        order.append(row);
    }
    for (SavedRow *gone : std::as_const(m_savedRowsById)) {
        gone->hide();
        gone->deleteLater();
    }
    m_savedRowsById = std::move(kept);
    reorder(m_savedRows, order);
}

void MineImportView::openEmojiPicker()
{
    QTextEdit *field = m_model.emojiField;
    if (!field || !field->isVisible())
        return;
    // The window is brought forward first, because keyboard focus takes effect only in the active
    // window.
    QWidget *window = field->window();
    window->raise();
    window->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    EmojiPopup::open(field);
}

void MineImportView::paste()
{
    // A clipboard owner that does not answer would stall the read for
    // seconds: then there is nothing to import.
    QPointer<MineImportView> self(this);
    // The answer may arrive after the view is gone, hence the guarded pointer. The clipboard is
    // read only after a positive answer; otherwise the model receives an empty offer.
    SystemPasteboard::general().checkReadable(this, [self](bool readable) {
        if (!self)
            return;
        self->m_model.receiveOffer(readable ? GenmojiImporter::offer(QApplication::clipboard()->mimeData())
                                            : GenmojiImporter::Offer());
    });
}

void MineImportView::askDeleteAll()
{
    if (m_confirmDeleteAll)
        return;
    // open() returns at once, so the flag is what prevents a second box. It is cleared on
    // finished, however the box was closed.
    m_confirmDeleteAll = true;
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Delete all ") + QString::number(m_model.saved().size())
                 + QStringLiteral(" items from Mine?"));
    box->setInformativeText(QStringLiteral("They are removed from this computer. Your original files are not touched."));
    QPushButton *confirm = box->addButton(QStringLiteral("Delete all"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        m_confirmDeleteAll = false;
        if (box->clickedButton() == confirm)
            deleteAll();
    });
    box->open();
}

void MineImportView::deleteAll()
{
    m_model.library().deleteAll();
    // Read back from the library instead of simply emptied, so the rows show what it really holds
    // after the call.
    m_model.setSaved(m_model.library().list());
    // Called without a check, so the model's onChange must hold a callable; MineImportWindow
    // installs an empty function when it is given none.
    m_model.onChange();
}

void MineImportView::deleteItem(const QString &id)
{
    m_model.library().delete_(id);
    m_model.setSaved(m_model.library().list());
    m_model.onChange();
}

void MineImportView::commit(const QString &id, const QString &title, const QString &description)
{
    // The row already shows the committed texts, so the list is not read again; the model's saved
    // list is renewed only at the next setSaved.
    m_model.library().update(id, title, description);
    m_model.onChange();
}
