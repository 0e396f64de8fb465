#pragma once
// The picker view on the model's fakes, with a real drag source over a fake
// desktop that records each drag instead of running one.
#include "Insert/DragSource.h"
#include "UI/Model/PickerFixture.h"
#include "UI/Picker/PickerGrid.h"
#include "UI/Picker/PickerView.h"
#include "UI/Kit/Theme.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>

class DragStore : public InsertStore
{
public:
    std::map<QString, QUrl> cached; // id -> full image
    std::vector<std::pair<Meme, std::function<void(std::optional<QUrl>)>>> downloads;

    std::optional<QUrl> cachedFullURL(const Meme &m) override
    {
        const auto it = cached.find(m.id);
        return it == cached.end() ? std::nullopt : std::optional(it->second);
    }
    void touch(const Meme &) override {}
    void ensureFull(const Meme &m, std::function<void(std::optional<QUrl>)> done) override
    {
        downloads.emplace_back(m, std::move(done));
    }
    std::optional<QByteArray> pngData(const Meme &) override { return QByteArray("png"); }
    std::optional<QByteArray> tiffData(const Meme &) override { return std::nullopt; }
    std::optional<QByteArray> pngData(const QUrl &) override { return QByteArray("png"); }
    std::optional<QByteArray> tiffData(const QUrl &) override { return std::nullopt; }
    std::optional<PasteboardItem> mineItem(const Meme &, bool) override { return std::nullopt; }
};

class DragDesktop : public InsertDesktop
{
public:
    MemoryPasteboard board;
    int drags = 0;
    std::vector<DragImage> images;
    bool buttonHeld = true;

    Pasteboard &pasteboard() override { return board; }
    bool trusted() override { return true; }
    std::optional<RunningApp> frontmost() override { return std::nullopt; }
    void activate(const RunningApp &) override {}
    Accessibility::Focus focus(const std::optional<RunningApp> &) override { return Accessibility::Focus::unknown; }
    void postCtrlV(QObject *, std::function<void(bool)> done) override { done(true); }
    bool leftButtonHeld() override { return buttonHeld; }
    void toast(const QString &, double) override {}
    Qt::DropAction drag(QWidget *, std::unique_ptr<QMimeData>, const DragImage &image) override
    {
        ++drags;
        images.push_back(image);
        return Qt::CopyAction;
    }
};

class ViewTest : public PickerTest
{
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        Theme::setAnimations(false);
        dragSource = std::make_unique<DragSource>(dragStore, desktop);
    }

    void TearDown() override
    {
        view.reset();
        PickerTest::TearDown();
    }

    // A view of the model at the panel's default size, shown and laid out.
    PickerView &show(QSize size = {680, 460})
    {
        view = std::make_unique<PickerView>(*model, *dragSource);
        view->resize(size);
        view->show();
        settle();
        return *view;
    }

    // Lets the coalesced refresh and the deferred focus run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    PickerGrid &grid() { return *view->grid(); }

    // The centre of an item of the grid, in the grid's viewport.
    QPoint centreOf(qint64 layoutIndex)
    {
        return grid().layout().itemRect(layoutIndex).center() - QPoint(0, grid().scrollTop());
    }

    // A pointer movement in the grid: where it is in the viewport and on the
    // screen (the hover rule tells real movement by the screen position).
    void moveTo(QPoint at, QPoint global, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, at, global, Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(grid().viewport(), &event);
        settle();
    }
    void moveTo(QPoint at, Qt::MouseButtons buttons = Qt::NoButton)
    {
        moveTo(at, grid().viewport()->mapToGlobal(at), buttons);
    }
    void press(QPoint at)
    {
        QTest::mousePress(grid().viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    void release(QPoint at)
    {
        QTest::mouseRelease(grid().viewport(), Qt::LeftButton, {}, at);
        settle();
    }

    // The colour the grid shows at the centre of an item.
    QColor colourAt(qint64 layoutIndex)
    {
        return grid().viewport()->grab().toImage().pixelColor(centreOf(layoutIndex));
    }

    DragStore dragStore;
    DragDesktop desktop;
    std::unique_ptr<DragSource> dragSource;
    std::unique_ptr<PickerView> view;
};
