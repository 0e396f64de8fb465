/*
 * Takes drags that carry at least one accepted format, lights up while one is over it, and passes
 * on what a drop offers. The formats are checked on entry, and the later move events accept
 * without looking again. The hover flag goes up on entry and down on leaving or dropping, and the
 * painting picks its colours by it.
 */
#include "UI/Mine/MineImportDropZone.h"

#include "Data/GenmojiImporter.h"
#include "Platform/Pasteboard.h"
#include "UI/Kit/Painters.h"
#include "UI/Kit/Theme.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

bool carriesAccepted(const QMimeData *mime)
{
    const QStringList &types = MineImportView::DropZone::acceptedTypes();
    return mime && std::any_of(types.begin(), types.end(), [&](const QString &t) { return mime->hasFormat(t); });
}

}

MineImportView::DropZone::DropZone(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setMinimumHeight(96);
    setMaximumHeight(96);
}

const QStringList &MineImportView::DropZone::acceptedTypes()
{
    static const QStringList types{QStringLiteral("text/rtf"),   QStringLiteral("application/rtf"),
                                   PasteboardType::png,          PasteboardType::tiff,
                                   PasteboardType::fileURL,      QStringLiteral("image/heic"),
                                   QStringLiteral("image/heif")};
    return types;
}

void MineImportView::DropZone::setHover(bool hover)
{
    m_hover = hover;
    update();
}

void MineImportView::DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesAccepted(event->mimeData())) {
        // After an ignored enter event Qt sends this widget no move or drop for that drag, which
        // is why those handlers do not check the formats.
        event->ignore();
        return;
    }
    setHover(true);
    // Copy is forced because a source told that its data was moved may delete the original.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MineImportView::DropZone::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MineImportView::DropZone::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHover(false);
    event->accept();
}

void MineImportView::DropZone::dropEvent(QDropEvent *event)
{
    setHover(false);
    // Only what the drag carries is taken here; files are read elsewhere.
    GenmojiImporter::Offer offer = GenmojiImporter::offer(event->mimeData());
    // Asked before the offer is moved from, as its content cannot be relied on afterwards.
    const bool empty = offer.isEmpty();
    if (onOffer)
        onOffer(std::move(offer));
    if (empty) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MineImportView::DropZone::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the outline, which reaches 0.75 px beyond its path, inside the widget.
    const QRectF rect = QRectF(this->rect()).adjusted(2, 2, -2, -2);
    QColor fill = m_hover ? Theme::accent(this) : Theme::quaternary(this);
    // Scales the alpha the theme colour already has: 0.5 becomes 0.075 under a drag and 0.1 at
    // rest. The outline below has its alpha set outright instead.
    fill.setAlphaF(fill.alphaF() * (m_hover ? 0.15f : 0.2f));
    Painters::roundedRect(p, rect, 12, fill);

    // The resting outline is fainter than secondary text, as a hint is.
    QColor stroke = m_hover ? Theme::accent(this) : Theme::primary(this);
    if (!m_hover)
        stroke.setAlphaF(0.3f);
    QPen pen(stroke, 1.5);
    // Qt counts dash lengths in pen widths, so dividing by 1.5 gives dashes of 6 px and gaps of 4
    // px.
    pen.setDashPattern({6 / 1.5, 4 / 1.5});
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect, 12, 12);

    p.setFont(Theme::font(15, QFont::Medium));
    p.setPen(Theme::secondary(this));
    p.drawText(rect, Qt::AlignCenter, QStringLiteral("Drop Genmoji or images here"));
}
