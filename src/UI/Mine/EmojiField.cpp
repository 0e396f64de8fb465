/*
 * Hands typed emoji and pasted or dropped pictures to the import model, then empties itself. Typed
 * text is read in a queued call after the change; pictures skip the document and go straight to
 * the model as an offer. Two flags guard the queued path: one ignores the change that clearing
 * causes, the other folds several changes into one reading.
 */
#include "UI/Mine/EmojiField.h"

#include "Data/GenmojiImporter.h"
#include "Platform/EmojiFont.h"
#include "UI/Mine/MineImportModel.h"
#include "UI/Kit/Theme.h"

#include <QMimeData>
#include <QTextDocument>

namespace {

bool carriesImages(const QMimeData *source)
{
    if (source->hasUrls())
        return true;
    const QStringList formats = source->formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString &f) { return f.startsWith(QLatin1String("image/")); });
}

}

EmojiField::EmojiField(MineImportModel &model, QWidget *parent)
    : QTextEdit(parent)
    , m_model(model)
{
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFont(emojiFont(18));
    document()->setDocumentMargin(3);
    setViewportMargins(2, 0, 2, 0);
    setFixedHeight(34);
    setMinimumWidth(120);
    setTabChangesFocus(true);
    m_model.emojiField = this;
    // Read once the edit is done: the document is not changed under the
    // edit that is still running.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_clearing || m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(this, [this] { textEdited(); }, Qt::QueuedConnection);
    });
}

QFont EmojiField::emojiFont(double points)
{
    QFont font = Theme::font(points);
    font.setFamilies({EmojiFont::family(), font.family()});
    return font;
}

bool EmojiField::canInsertFromMimeData(const QMimeData *source) const
{
    // In plain-text mode the base class turns away data that holds just a picture, so pictures are
    // tested for first.
    return carriesImages(source) || QTextEdit::canInsertFromMimeData(source);
}

void EmojiField::insertFromMimeData(const QMimeData *source)
{
    // Pictures are read as the window's Paste button reads them; text is
    // typed in, and its emoji then go as typed ones do.
    if (carriesImages(source)) {
        GenmojiImporter::Offer offer = GenmojiImporter::offer(source);
        // Data that looked like pictures but yields no offer falls through and goes in as text, if
        // it has any.
        if (!offer.isEmpty()) {
            m_model.receiveOffer(std::move(offer));
            clearField();
            return;
        }
    }
    QTextEdit::insertFromMimeData(source);
}

void EmojiField::textEdited()
{
    // Lowered before the reading, so that the next edit can queue another.
    m_pending = false;
    const QList<ImportedItem> items = GenmojiImporter::emoji(toPlainText(), false);
    // Text without emoji stays, and is read again as a whole after the next edit.
    if (items.isEmpty())
        return;
    m_model.receive(items);
    clearField();
}

void EmojiField::clearField()
{
    // clear() emits textChanged before it returns, so the flag has to be up around the call. It
    // also empties the undo history.
    m_clearing = true;
    clear();
    m_clearing = false;
}
