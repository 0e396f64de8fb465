/*
 * Shows a fan of three rocking pictures above a button that ends the tour and runs the model's
 * import callback. The pictures are loaded into one list per process and handed to the fan, which
 * draws all three or falls back to a single glyph. One endless clock triggers the repaints, and
 * each picture works out its own delayed, eased position from it. The clock runs while the widget
 * is shown and the theme allows animations; otherwise the pictures rest at the low end of their
 * swing.
 */
#include "UI/Tour/EmojiExtra.h"

#include "Platform/EmojiFont.h"
#include "UI/Model/PickerModel.h"
#include "UI/Kit/Theme.h"
#include "UI/Tour/TourCard.h"

#include <QDir>
#include <QEasingCurve>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// One rock of a picture, one way.
constexpr int swingMs = 1000;
// Each picture starts this much after the one drawn before it.
constexpr int staggerMs = 200;

// `image` is an index into the loaded list, `x` and `y` are offsets from the fan's centre, `size`
// is the side of the square the picture is fitted into, and `angle` is in degrees, clockwise when
// positive.
struct Placement
{
    int image;
    double x, y, size, angle;
};

// Back to front: the second and third pictures fanned out, the first on top.
constexpr Placement placements[] = {{1, -50, 8, 84, -14}, {2, 50, 8, 84, 14}, {0, 0, -4, 100, 0}};

}

class EmojiExtra::Fan : public QWidget
{
public:
    explicit Fan(QWidget *parent) : QWidget(parent), m_clock(new QVariantAnimation(this))
    {
        setFixedSize(250, 118);
        // Plain time: each picture eases its own swings out of it.
        m_clock->setStartValue(0);
        // End value and duration match, so the value is the milliseconds into the loop; its
        // changes are what trigger the repaints.
        m_clock->setEndValue(2 * swingMs);
        m_clock->setDuration(2 * swingMs);
        m_clock->setLoopCount(-1);
        connect(m_clock, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

    QList<QImage> images;

    void start()
    {
        if (Theme::animations())
            m_clock->start();
    }
    void stop() { m_clock->stop(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        // The placements index pictures 0 to 2, so a shorter list must not reach the loop.
        if (images.size() < 3) {
            QFont emoji(EmojiFont::family());
            emoji.setPixelSize(56);
            p.setFont(emoji);
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("🙂"));
            return;
        }
        for (int order = 0; order < 3; ++order) {
            const Placement &at = placements[order];
            const double up = swing(order);
            const QImage &image = images[at.image];
            // Keeps the proportions: 200 by 100 in a size of 84 becomes 84 by 42.
            const QSizeF fitted = QSizeF(image.size()).scaled(at.size, at.size, Qt::KeepAspectRatio);
            p.save();
            // Rocks by 6 degrees and bobs by 5 points between the two ends.
            p.translate(centre + QPointF(at.x, at.y + 2 - 5 * up));
            // The picture placed at -14 swings from -17 to -11 degrees.
            p.rotate(at.angle - 3 + 6 * up);
            p.drawImage(QRectF(QPointF(-fitted.width() / 2, -fitted.height() / 2), fitted), image);
            p.restore();
        }
    }

private:
    // 0 at the low end of a picture's swing, 1 at the high end.
    double swing(int order) const
    {
        if (m_clock->state() != QAbstractAnimation::Running)
            return 0;
        // At 1500 ms the second picture drawn has 1300 ms behind it, so it is on its way back at
        // 0.7, eased to 0.82. The third rests until 400 ms have passed.
        const int elapsed = m_clock->currentLoop() * 2 * swingMs + m_clock->currentTime() - order * staggerMs;
        if (elapsed <= 0)
            return 0;
        const int phase = elapsed % (2 * swingMs);
        const double there = phase < swingMs ? double(phase) / swingMs : 2.0 - double(phase) / swingMs;
        return QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(there);
    }

    QVariantAnimation *m_clock;
};

EmojiExtra::EmojiExtra(PickerModel &model, QWidget *parent) : QWidget(parent), m_model(model), m_fan(new Fan(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_fan, 0, Qt::AlignHCenter);
    QPushButton *open = TourCard::button(QStringLiteral("Open My Genmoji…"), this);
    column->addWidget(open, 0, Qt::AlignHCenter);
    connect(open, &QPushButton::clicked, this, [this] {
        m_model.endTour(false);
        if (m_model.onImportMine)
            m_model.onImportMine();
    });
    setImages(images());
}

const QList<QImage> &EmojiExtra::images()
{
    static const QList<QImage> loaded = load(QStringLiteral(":/"));
    return loaded;
}

QList<QImage> EmojiExtra::load(const QString &folder)
{
    QList<QImage> out;
    for (int n = 1; n <= 3; ++n) {
        QImageReader reader(QDir(folder).filePath(QStringLiteral("tour-emoji-%1.png").arg(n)));
        const QImage image = reader.read();
        // Skipping a failed picture moves the later ones down, and the shorter list then brings up
        // the fallback face.
        if (!image.isNull())
            out.append(image);
    }
    return out;
}

void EmojiExtra::setImages(const QList<QImage> &images)
{
    m_fan->images = images;
    m_fan->update();
}

void EmojiExtra::showEvent(QShowEvent *) { m_fan->start(); }
void EmojiExtra::hideEvent(QHideEvent *) { m_fan->stop(); }
