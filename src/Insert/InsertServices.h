#pragma once
// What pasting and dragging use of the rest of the program and of the
// desktop, behind two small interfaces: the real ones in the program, fakes
// in the tests of their decisions. The store's other face, the picker's, is
// Insert/PickerStore.h.
#include "Insert/DragImage.h"
#include "Desktop/Accessibility.h"
#include "Platform/Pasteboard.h"
#include "Desktop/Workspace.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;
class QObject;
class QWidget;
struct Meme;

// Pasting's and dragging's face, with the user's own library.
class InsertStore
{
public:
    virtual ~InsertStore() = default;
    // The downloaded full image, when a usable copy is present.
    virtual std::optional<QUrl> cachedFullURL(const Meme &meme) = 0;
    virtual void touch(const Meme &meme) = 0;
    // The full image's file, downloading it first when needed; the completion
    // runs on the main thread, at once when the image is cached.
    virtual void ensureFull(const Meme &meme, std::function<void(std::optional<QUrl>)> completion) = 0;
    virtual std::optional<QByteArray> pngData(const Meme &meme) = 0;
    virtual std::optional<QByteArray> tiffData(const Meme &meme) = 0;
    virtual std::optional<QByteArray> pngData(const QUrl &file) = 0;
    virtual std::optional<QByteArray> tiffData(const QUrl &file) = 0;
    // The library's own item for one of the user's items ("g_" ids).
    virtual std::optional<PasteboardItem> mineItem(const Meme &meme, bool withFileURL) = 0;
};

// The desktop session.
class InsertDesktop
{
public:
    virtual ~InsertDesktop() = default;
    static InsertDesktop &system();

    virtual Pasteboard &pasteboard() = 0;
    virtual bool trusted() = 0;
    virtual std::optional<RunningApp> frontmost() = 0;
    virtual void activate(const RunningApp &app) = 0;
    // Undetermined when not trusted or without an application.
    virtual Accessibility::Focus focus(const std::optional<RunningApp> &app) = 0;
    // Ctrl+V once the user's modifiers are up; done runs unless the context
    // is destroyed first.
    virtual void postCtrlV(QObject *context, std::function<void(bool posted)> done) = 0;
    virtual bool leftButtonHeld() = 0;
    virtual void toast(const QString &text, double seconds) = 0;
    // Runs a drag session from the widget to its end.
    virtual Qt::DropAction drag(QWidget *source, std::unique_ptr<QMimeData> data, const DragImage &image) = 0;
};
