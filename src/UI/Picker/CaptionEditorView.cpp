/*
 * Shows the caption editor and turns its keys and buttons into calls on the model. Typed text goes
 * to the model through captionBinding, and refresh() brings text, preview and focus back from it.
 * Focus takes a detour: Tab stores the wanted line and a higher token in the model, and that line
 * takes the focus when its own refresh() sees the token. So a change in the model shows here only
 * after a refresh.
 */
#include "UI/Picker/CaptionEditorView.h"

#include "Insert/EmojiText.h"
#include "UI/Kit/Painters.h"
#include "UI/Model/PickerModel.h"
#include "UI/Kit/TextLabel.h"
#include "UI/Kit/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// The preview area: the model's rendered preview fitted into the free space,
// or a spinner over "Loading image…" until there is one.
class CaptionEditorView::Preview : public QWidget
{
public:
    explicit Preview(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The phase repeats after 12 ticks of 80 ms, so one cycle lasts 960 ms.
        m_spin.setInterval(80);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            m_phase = (m_phase + 1) % 12;
            update();
        });
    }

    void setImage(const std::optional<QImage> &image)
    {
        // Two images are the same when both are missing or their cache keys match, which spares a
        // repaint when the preview hasn't changed. This must be worked out before m_image is
        // overwritten.
        const bool same = image.has_value() == m_image.has_value() && (!image || image->cacheKey() == m_image->cacheKey());
        m_image = image;
        // The timer runs only while there is no image and animations are on; with animations off
        // the wheel is drawn standing still.
        if (!m_image && Theme::animations())
            m_spin.start();
        else
            m_spin.stop();
        if (!same)
            update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        Painters::roundedRect(p, rect(), 8, QColor(0, 0, 0, int(0.15 * 255)));
        if (m_image && !m_image->isNull()) {
            // Fits by the tighter side and enlarges small images too: 400 x 200 in a 300 x 300
            // area becomes 300 x 150, drawn 75 down from the top.
            const QSizeF fitted = QSizeF(m_image->size()).scaled(size(), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, *m_image);
            return;
        }
        const QFont font = Theme::font(Theme::TextStyle::callout);
        const int textHeight = QFontMetrics(font).height();
        // Wheel (20), gap (8) and text are centred as one block, so the wheel's top lies half of
        // 28 plus the text height above the middle.
        const QRectF wheel(width() / 2.0 - 10, height() / 2.0 - 10 - textHeight / 2.0 - 4, 20, 20);
        Painters::spinner(p, wheel, m_phase, Theme::secondary(this));
        p.setFont(font);
        p.setPen(Theme::secondary(this));
        p.drawText(QRectF(0, wheel.bottom() + 8, width(), textHeight), Qt::AlignCenter,
                   QStringLiteral("Loading image…"));
    }

private:
    std::optional<QImage> m_image;
    QTimer m_spin;
    int m_phase = 0;
};

LineField::LineField(PickerModel &model, int index, const QString &placeholder, QWidget *parent)
    : QLineEdit(parent), m_model(model), m_index(index)
{
    setPlaceholderText(placeholder);
    setFont(Theme::font(16));
    setFixedHeight(26);
    // Only the user's edits reach the caption; the model's own text does not.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.captionBinding(m_index == 0).set(text); });
    // Unlike textEdited, textChanged also fires for setText(), so text coming from the model is
    // coloured as well.
    connect(this, &QLineEdit::textChanged, this, &LineField::colourEmoji);
}

void LineField::colourEmoji()
{
    // A line edit takes formats only as an input method gives them: from
    // the cursor, with the cursor kept shown.
    QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, 0, 1, QVariant()}};
    // Format positions count from the cursor, not from the start of the text: a range starting at
    // 2 with the cursor at 5 is passed as -3.
    for (const QTextLayout::FormatRange &range : EmojiText::formats(text(), font()))
        attributes.append({QInputMethodEvent::TextFormat, range.start - cursorPosition(), range.length, range.format});
    // The event carries no preedit or commit text, so the content stays as it is and only the
    // formats are applied.
    QInputMethodEvent event(QString(), attributes);
    inputMethodEvent(&event);
}

void LineField::refresh()
{
    const QString bound = m_model.captionBinding(m_index == 0).get();
    // setText() moves the cursor to the end and clears the undo history, so it must not run when
    // the text already matches.
    if (text() != bound)
        setText(bound);
    // Only the line named by captionFocus records the token, and it acts on each token once. Later
    // refreshes with the same token therefore don't pull the focus back after the user has clicked
    // elsewhere.
    const qint64 token = m_model.captionFocusToken();
    if (m_model.captionFocus() != m_index || token == m_lastToken)
        return;
    m_lastToken = token;
    // Outside the refresh, as the search field does.
    QPointer<LineField> self(this);
    // The call runs from the event loop, when the field may have been hidden, so visibility is
    // checked then and not here.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->window() && self->isVisible())
                self->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

bool LineField::event(QEvent *event)
{
    // A line edit sees Tab only here, and its own shortcuts would take
    // Escape: the four keys are the editor's.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QLineEdit::event(event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Shift and the keypad flag are ignored so that Shift+Tab and the keypad's Enter count. With
    // Ctrl, Alt or Meta held the key goes to the line edit.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int k = key->key();
    const bool ours = mods == Qt::NoModifier
        && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Tab || k == Qt::Key_Backtab);
    if (!ours)
        return QLineEdit::event(event);
    event->accept();
    // Accepting the override makes Qt deliver the key again as a normal KeyPress, and the action
    // runs then. Acting here as well would run it twice.
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        m_model.insertCaption();
    } else if (k == Qt::Key_Escape) {
        m_model.cancelCaption();
    } else {
        // With two lines, 1 - m_index is the other one, so both Tab directions do the same. The
        // token has to move too, or a line that has already acted on it would ignore the request.
        m_model.setCaptionFocus(1 - m_index);
        m_model.setCaptionFocusToken(m_model.captionFocusToken() + 1);
    }
    return true;
}

// The child widgets belong to this view through Qt's parent link; the model is only referenced and
// must outlive it.
CaptionEditorView::CaptionEditorView(PickerModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_preview(new Preview(this))
    , m_top(new LineField(model, 0, QStringLiteral("Top text"), this))
    , m_bottom(new LineField(model, 1, QStringLiteral("Bottom text"), this))
    , m_back(new QPushButton(QStringLiteral("Back"), this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(m_preview, 1);
    column->addWidget(m_top);
    column->addWidget(m_bottom);

    auto *row = new QHBoxLayout;
    row->addWidget(textLabel(this, QStringLiteral("↵ done · tab next line · esc back"),
                             Theme::font(Theme::TextStyle::caption), Theme::secondary(this)));
    row->addStretch(1);
    // The buttons never take the focus from the lines, so their keys stay
    // the lines' own.
    for (QPushButton *button : {m_back, m_done}) {
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    m_done->setDefault(true);
    column->addLayout(row);

    connect(m_back, &QPushButton::clicked, this, [this] { m_model.cancelCaption(); });
    connect(m_done, &QPushButton::clicked, this, [this] { m_model.insertCaption(); });
    refresh();
}

CaptionEditorView::~CaptionEditorView() = default;

void CaptionEditorView::refresh()
{
    m_preview->setImage(m_model.captionPreview());
    m_top->refresh();
    m_bottom->refresh();
}
