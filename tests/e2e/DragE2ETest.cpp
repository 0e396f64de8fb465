#include "Desktop.h"

#include "Settings/DebugFlags.h"
#include "Insert/DragSource.h"
#include "Desktop/X11/Connection.h"
#include "Search/Meme.h"
#include "support/Spin.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

// Full images as files in a folder; nothing needs downloading.
class FolderStore : public InsertStore
{
public:
    QTemporaryDir dir;
    QByteArray png;
    int downloadMs = 0; // how long ensureFull takes

    QUrl add(const QString &id, const QByteArray &bytes)
    {
        QFile f(dir.filePath(id + ".png"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        png = bytes;
        return QUrl::fromLocalFile(f.fileName());
    }
    std::optional<QUrl> cachedFullURL(const Meme &m) override
    {
        const QString path = dir.filePath(m.id + ".png");
        return QFile::exists(path) ? std::optional(QUrl::fromLocalFile(path)) : std::nullopt;
    }
    void touch(const Meme &) override {}
    void ensureFull(const Meme &m, std::function<void(std::optional<QUrl>)> done) override
    {
        if (downloadMs == 0)
            return done(cachedFullURL(m));
        QTimer::singleShot(downloadMs, [this, m, done] { done(cachedFullURL(m)); });
    }
    std::optional<QByteArray> pngData(const Meme &) override { return png; }
    std::optional<QByteArray> tiffData(const Meme &) override { return std::nullopt; }
    std::optional<QByteArray> pngData(const QUrl &) override { return std::nullopt; }
    std::optional<QByteArray> tiffData(const QUrl &) override { return std::nullopt; }
    std::optional<PasteboardItem> mineItem(const Meme &, bool) override { return std::nullopt; }
};

// A grid cell: a real press on it and a move past 4 pixels start the drag.
class Cell : public QWidget
{
public:
    std::function<void()> onDrag;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_press = event->position().toPoint();
        m_started = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_started || !(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_press).manhattanLength() <= 4)
            return;
        m_started = true;
        if (onDrag)
            onDrag();
    }

private:
    QPoint m_press;
    bool m_started = false;
};

class DragE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(E2e::waitForWindowManager());
        meme.id = "m1";
        meme.full = "full/m1.png";
        file = store.add("m1", png);
        source.onSessionEnded = [this](bool d, std::optional<Meme>) { dropped = d; ++ended; };
        cell.setWindowTitle("cell");
        cell.resize(200, 200);
        cell.move(800, 100);
        cell.onDrag = [this] { source.begin(meme, &cell, DragImage(), {}); };
        cell.show();
        ASSERT_TRUE(spinUntil([this] { return cell.windowHandle()->isExposed(); }));
    }

    // Presses on the cell and moves to the point (by default the target's
    // field) in small steps, then releases there: over a window that takes
    // drops only once it has said it takes this one, since a release before
    // its answer is no drop. Not waited for here: the drag runs its own event
    // loop meanwhile, and the release is sent from there.
    void dragToTarget(QPoint to = QPoint(300, 250), bool overTaker = true)
    {
        const QPoint from = cell.mapToGlobal(QPoint(100, 100));
        QStringList args{"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
        const int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            args << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep" << "0.05";
        }
        args << "mousemove" << QString::number(to.x() + 3) << QString::number(to.y() + 3);
        answers.status = X11::atom("XdndStatus");
        QCoreApplication::instance()->installNativeEventFilter(&answers);
        xdotool.start("xdotool", args);
        ASSERT_TRUE(xdotool.waitForStarted());
        releaser.setInterval(10);
        QObject::connect(&releaser, &QTimer::timeout, &cell, [this, overTaker] {
            if (xdotool.state() != QProcess::NotRunning || (overTaker && !answers.accepted))
                return;
            releaser.stop();
            release.start("xdotool", {"mouseup", "1"});
        });
        releaser.start();
    }

    // The drop target's answers to our drag, as X delivers them.
    struct Answers : QAbstractNativeEventFilter
    {
        std::uint32_t status = 0;
        bool accepted = false;
        bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
        {
            const auto *e = static_cast<const xcb_generic_event_t *>(message);
            if ((e->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                return false;
            const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(e);
            if (m->type == status && (m->data.data32[1] & 1))
                accepted = true;
            return false;
        }
    } answers;

    void TearDown() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(&answers);
        xdotool.waitForFinished();
        release.waitForFinished();
    }

    const QByteArray png = E2e::pngBytes(40, 30, qRgb(10, 200, 60));
    FolderStore store;
    DragSource source{store};
    Cell cell;
    Meme meme;
    QUrl file;
    QProcess xdotool;
    QTimer releaser;
    QProcess release;
    bool dropped = false;
    int ended = 0;
};

}

TEST_F(DragE2E, ADropCarriesTheFileAndItsPngToAnotherApplication)
{
    DebugFlags::setDragPayload(DragPayload::b);
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    dragToTarget();
    EXPECT_EQ(target.waitForFile("pasted.png"), png);
    EXPECT_EQ(QUrl(QString::fromUtf8(target.waitForFile("urls.txt")).trimmed()), file);
    ASSERT_TRUE(spinUntil([this] { return ended == 1; }));
    EXPECT_TRUE(dropped);
    // Qt lets the drag go once the receiver has finished with it.
    EXPECT_TRUE(spinUntil([this] { return cell.findChildren<QDrag *>().isEmpty(); }));
}

TEST_F(DragE2E, APromisedFileIsWrittenWhenTheReceiverAsks)
{
    DebugFlags::setDragPayload(DragPayload::c);
    store.downloadMs = 500; // the receiver's request waits for the download
    E2e::Target target;
    ASSERT_TRUE(target.isActive());
    dragToTarget();
    const QUrl url(QString::fromUtf8(target.waitForFile("urls.txt")).trimmed());
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).fileName(), "m1.jpg");
    QFile promised(url.toLocalFile());
    ASSERT_TRUE(promised.open(QIODevice::ReadOnly));
    EXPECT_EQ(promised.readAll(), png);
    EXPECT_FALSE(QFile::exists(target.file("pasted.png")));
    ASSERT_TRUE(spinUntil([this] { return ended == 1; }));
    EXPECT_TRUE(dropped);
    // Qt lets the drag go once the receiver has finished with it.
    EXPECT_TRUE(spinUntil([this] { return cell.findChildren<QDrag *>().isEmpty(); }));
}

TEST_F(DragE2E, ADragReleasedOverNothingIsNoDropAndLetsItsDataGo)
{
    dragToTarget(QPoint(640, 700), false); // the bare desktop
    ASSERT_TRUE(spinUntil([this] { return ended == 1; }));
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(spinUntil([this] { return cell.findChildren<QDrag *>().isEmpty(); }));
}
