/*
 * Builds the rows of the import window: one for a draft waiting to be saved, one for an item
 * already stored. A draft row remembers the draft's id and sends edits to the model as they are
 * typed, so saving looks up the current texts there. A saved row keeps a copy of its item and
 * holds edits in its fields until Return passes them to the view. Both show their picture through
 * the same scaling helper.
 */
#include "UI/Mine/MineImportRows.h"

#include "Platform/Images.h"
#include "Platform/LocalFile.h"
#include "UI/Mine/MineImportModel.h"
#include "UI/Kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A thumbnail is at most 256 px; anything far larger is not ours.
constexpr qint64 kThumbCap = 8 * 1024 * 1024;

QLabel *pictureLabel(QWidget *parent, int side)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The image scaled to fit the label, sharp on a high-density screen.
void showFitted(QLabel *label, const QImage &image)
{
    // A null image has nothing to scale; the empty pixmap removes a picture shown earlier.
    if (image.isNull()) {
        label->setPixmap(QPixmap());
        return;
    }
    // At a ratio of 2 a label of 64 gets a picture fitted into 128 by 128 pixels, and marking the
    // pixmap with that ratio makes it take up 64 again.
    const qreal dpr = label->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(label->size() * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    label->setPixmap(pixmap);
}

QLineEdit *textField(QWidget *parent, const QString &placeholder, const QString &text)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setText(text);
    return field;
}

}

MineImportView::DraftRow::DraftRow(MineImportModel &model, const QUuid &id, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_id(id)
{
    const auto it = std::find_if(model.drafts().begin(), model.drafts().end(),
                                 [&](const MineImportModel::Draft &d) { return d.id == id; });
    // An unknown id gives an empty draft, so the row still builds, with no picture and blank
    // fields.
    const MineImportModel::Draft draft = it == model.drafts().end() ? MineImportModel::Draft{} : *it;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *preview = pictureLabel(this, 64);
    showFitted(preview, draft.preview);
    row->addWidget(preview);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = textField(this, QStringLiteral("Title"), draft.title);
    m_description = textField(this, QStringLiteral("Description (what you would type to find it)"), draft.description);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);

    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    auto *discardButton = new QPushButton(QStringLiteral("Discard"), this);
    row->addWidget(saveButton);
    row->addWidget(discardButton);

    // textEdited reports the user's typing and not setText(), so text set by code is not written
    // back to the model.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &t) { m_model.setDraftTitle(m_id, t); });
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_model.setDraftDescription(m_id, t); });
    connect(m_title, &QLineEdit::returnPressed, this, &DraftRow::save);
    connect(m_description, &QLineEdit::returnPressed, this, &DraftRow::save);
    connect(saveButton, &QPushButton::clicked, this, &DraftRow::save);
    connect(discardButton, &QPushButton::clicked, this, &DraftRow::discard);
}

// Looks the draft up at the time of the click or Return; if it has already left the list, nothing
// happens.
void MineImportView::DraftRow::save()
{
    for (const MineImportModel::Draft &d : m_model.drafts())
        if (d.id == m_id) {
            const MineImportModel::Draft current = d; // save() changes the list
            m_model.save(current);
            // The list this loop walks has just lost an element, so the loop must not go on.
            return;
        }
}

void MineImportView::DraftRow::discard()
{
    for (const MineImportModel::Draft &d : m_model.drafts())
        if (d.id == m_id) {
            // Copied because the model removes by the id of the draft it is given; a reference
            // into the list would be read while that list shrinks.
            const MineImportModel::Draft current = d;
            m_model.discard(current);
            return;
        }
}

MineImportView::SavedRow::SavedRow(MineImportView &view, const MineLibrary::Item &item, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_thumb = pictureLabel(this, 40);
    row->addWidget(m_thumb);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = textField(this, QStringLiteral("Title"), item.title);
    m_description = textField(this, QStringLiteral("Description"), item.description);
    m_description->setFont(Theme::font(Theme::TextStyle::caption));
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);

    // Any kind other than "genmoji" is labelled as an image.
    auto *kind = new QLabel(item.kind == QLatin1String("genmoji") ? QStringLiteral("Genmoji") : QStringLiteral("Image"),
                            this);
    kind->setFont(Theme::font(Theme::TextStyle::caption));
    QPalette palette = kind->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary(this));
    kind->setPalette(palette);
    row->addWidget(kind);

    auto *deleteButton = new QPushButton(QStringLiteral("Delete"), this);
    row->addWidget(deleteButton);

    // Unlike in a draft row, typing alone stores nothing here; Return in either field sends both
    // texts.
    connect(m_title, &QLineEdit::returnPressed, this, &SavedRow::commit);
    connect(m_description, &QLineEdit::returnPressed, this, &SavedRow::commit);
    // The id is read at the click, so the button follows whichever item setItem() put in last.
    connect(deleteButton, &QPushButton::clicked, this, [this] { m_view.deleteItem(m_item.id); });
    // Comes last because it fills the picture label, which must exist by then.
    setItem(item);
}

// Replaces the item and its thumbnail but leaves the two text fields alone, so an edit in progress
// survives a refresh.
void MineImportView::SavedRow::setItem(const MineLibrary::Item &item)
{
    m_item = item;
    // The library names the file: the id was checked before a path was made.
    const QUrl url = m_view.model().library().thumbURL(item.id);
    QImage image;
    // Without a local file, or when reading or decoding gives nothing, the image stays null: the
    // label is emptied and the row counts as having no thumbnail.
    if (url.isLocalFile())
        if (const auto bytes = LocalFile::read(url.toLocalFile(), kThumbCap))
            image = Images::decode(*bytes);
    m_hasThumbnail = !image.isNull();
    showFitted(m_thumb, image);
}

void MineImportView::SavedRow::commit()
{
    // Sends the fields' texts and not those in m_item, which keeps its old ones until setItem() is
    // called again.
    m_view.commit(m_item.id, m_title->text(), m_description->text());
}
