#pragma once
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class PickerModel;
class QVariantAnimation;

// The "Bring your own emoji" card's extra: a gently wobbling fan of the three
// tour pictures and the button that opens the My Genmoji window. GUI thread
// only.
class EmojiExtra : public QWidget
{
public:
    explicit EmojiExtra(PickerModel &model, QWidget *parent = nullptr);

    // The tour pictures of the program's resources, read and decoded once
    // per process.
    static const QList<QImage> &images();
    // "tour-emoji-1.png" to "tour-emoji-3.png" under that folder, in order; a
    // missing or undecodable one is left out.
    static QList<QImage> load(const QString &folder);

    // The pictures drawn; the fan shows a single face unless all three are there.
    void setImages(const QList<QImage> &images);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class Fan;

    PickerModel &m_model;
    Fan *m_fan;
};
