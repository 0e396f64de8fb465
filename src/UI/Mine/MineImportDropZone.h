#pragma once
#include "Data/GenmojiImporter.h"
#include "UI/Mine/MineImportView.h"

#include <QList>
#include <QStringList>

#include <functional>

// The dashed area that takes drops of images, image files and rich text;
// plain text alone is not taken. What a drop holds is read as a paste is.
class MineImportView::DropZone : public QWidget
{
    Q_OBJECT
public:
    explicit DropZone(QWidget *parent = nullptr);

    // The types a drag must carry to be taken.
    static const QStringList &acceptedTypes();

    // What every drop offers, also when it is nothing.
    std::function<void(GenmojiImporter::Offer)> onOffer;
    bool hover() const { return m_hover; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHover(bool hover);

    bool m_hover = false;
};
