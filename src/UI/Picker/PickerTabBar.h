#pragma once
#include "UI/Model/PickerModel.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

// The row under the search field: the four tabs, the open collection's crumb,
// and the tab's own buttons ("＋ Import folder…", "＋ Add…") before the
// "⇥ switch" hint. Painted by this one widget; clicks become model operations
// and callbacks. GUI thread only.
class PickerTabBar : public QWidget
{
public:
    enum class Element { tab, crumb, importButton, addButton, switchHint };

    struct Piece
    {
        Element element;
        PickerModel::Tab tab = PickerModel::Tab::memes; // for a tab
        QString text;
        QRect rect;
    };

    explicit PickerTabBar(PickerModel &model, QWidget *parent = nullptr);

    // What the row shows for the model at this width, left to right.
    QList<Piece> pieces() const;
    std::optional<QRect> rectOf(Element element) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PickerModel &m_model;
};
