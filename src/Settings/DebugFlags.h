#pragma once
#include "Platform/Http.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <optional>

// What a drag-out carries; stored as its letter.
enum class DragPayload {
    a, // a file URL only
    b, // a file URL and PNG data
    c, // a JPEG file promise
};

// What a paste puts on the clipboard; stored as its case name.
enum class PastePayload { pngOnly, pngTiff, fileURLPng, jpegOnly };

// The one place the program reads and writes its configuration. Deployment
// settings come from the environment, then Info.json, then a built-in
// default, and are never written; user settings come from the user defaults,
// then a built-in default. Nothing is cached: every read walks its chain.
namespace DebugFlags {

struct HotKeyCombo
{
    std::uint32_t keyCode = 46;     // key code of the stored format: 46 M, 49 Space
    std::uint32_t modifiers = 4096; // 256 Super, 512 Shift, 2048 Alt, 4096 Ctrl, summed
    QString label = QStringLiteral("Ctrl+M");

    bool operator==(const HotKeyCombo &) const = default;

    // The combinations the tray menu offers, in menu order.
    static const std::array<HotKeyCombo, 5> &presets();
};

// Emits DebugFlagsDidChange() synchronously on the writer's thread right after
// a write of a setting that announces itself. Observers re-read what they use.
class Notifier : public QObject
{
    Q_OBJECT
signals:
    void DebugFlagsDidChange();
};
Notifier &notifier();

// Deployment settings.
QUrl serverURL();
QUrl apiURL();
std::optional<QString> appKey();
bool showDebug();
bool cloudAPI();
// What names this install to the application's server, on every request to
// it: "x-install-id", then "x-app-key" when one is configured.
QList<Http::Header> identityHeaders();

// User settings and state. Each setter returns whether the value reached
// the defaults file (a failure is logged there); the value holds for this
// process either way, and the setters that announce do so either way.
QString installID();
HotKeyCombo hotKey();
bool setHotKey(const HotKeyCombo &combo);
qint64 cacheMB();
bool setCacheMB(qint64 megabytes);
int restoreDelayMs();
bool setRestoreDelayMs(int ms);
DragPayload dragPayload();
bool setDragPayload(DragPayload payload);
PastePayload pastePayload();
bool setPastePayload(PastePayload payload);
bool stressIndex();
bool setStressIndex(bool on);
bool activatingMode();
bool setActivatingMode(bool on);
bool shareUsage();
bool setShareUsage(bool on);
bool semanticSearch();
bool setSemanticSearch(bool on);
// These two announce nothing.
bool onboarded();
bool setOnboarded(bool done);
bool tourSeen();
bool setTourSeen(bool seen);
std::optional<QString> searchURL();
std::optional<QString> searchKey();

// Whether downloaded full images that are not PNG get a PNG copy: unless the
// paste payload is jpegOnly and the drag payload is not b.
bool preparesPngCopy();

QString rawValue(DragPayload payload);
QString rawValue(PastePayload payload);

}
