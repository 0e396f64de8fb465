/*
 * Reads and writes the program's settings, working each one out again from its sources on every
 * call. Deployment addresses must pass usableURL(), or the next source in the chain is asked. User
 * settings go through the one Defaults store, and the numeric, hot key and payload getters replace
 * missing or unfit values with a default, so setters need not check what they store. A setter that
 * announces stores first and calls post() afterwards, so an observer that reads the setting in its
 * handler finds the new value.
 */
#include "Settings/DebugFlags.h"

#include "Platform/Defaults.h"
#include "Platform/Environment.h"
#include "Platform/Info.h"
#include "Platform/SystemLog.h"

#include <QCoreApplication>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <limits>
#include <mutex>

namespace {

// The last resort of serverURL(), and through it of apiURL().
const QString kDefaultServer = QStringLiteral("http://127.0.0.1:8787/");
constexpr qint64 kDefaultCacheMB = 500;
constexpr int kDefaultRestoreDelayMs = 600;

Defaults &d()
{
    return Defaults::standard();
}

// An Info.json key counts only as a non-empty text.
std::optional<QString> plist(const QString &key)
{
    // A JSON number or boolean does not count: MemeDebug must be the text "1", not the number 1.
    const QJsonValue v = Info::value(key);
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

// Says once per source and text that an address was passed over. The text
// itself is not logged: it may carry credentials.
void reportUnusable(const QString &source, const QString &text)
{
    // The set is shared by every thread that reads an address, hence the lock.
    static std::mutex mutex;
    static QSet<QString> reported;
    std::lock_guard lock(mutex);
    // Source names hold no line break, so the joined key cannot mix up two pairs. A new bad text
    // from the same source is reported again.
    if (reported.contains(source + QLatin1Char('\n') + text))
        return;
    reported.insert(source + QLatin1Char('\n') + text);
    SystemLog::line(QStringLiteral("%1 is not a usable http(s) address; using the next setting").arg(source));
}

std::optional<QUrl> usableURL(const QString &source, const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    reportUnusable(source, *text);
    return std::nullopt;
}

void post()
{
    // A direct call into the observers: the setter returns only after the directly connected ones
    // have run.
    emit DebugFlags::notifier().DebugFlagsDidChange();
}

bool setBool(const QString &key, bool on, bool announce)
{
    const bool stored = d().set(key, on);
    if (announce)
        post();
    return stored;
}

// A stored number with a whole value within [low, high]; anything else is absent.
std::optional<qint64> wholeNumber(const QString &key, qint64 low, qint64 high)
{
    const QJsonValue v = d().value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double x = v.toDouble();
    // 500.0 passes, while 500.5 truncates to 500 and counts as absent. The bounds are compared as
    // doubles, so they must be exactly representable, as the callers' are. A bound of 2^63-1 would
    // round up to 2^63 and let a value through that the cast below cannot hold.
    if (!std::isfinite(x) || std::trunc(x) != x || x < double(low) || x > double(high))
        return std::nullopt;
    return static_cast<qint64>(x);
}

}

const std::array<DebugFlags::HotKeyCombo, 5> &DebugFlags::HotKeyCombo::presets()
{
    // The modifiers are sums: 6144 is 4096 + 2048 (Ctrl and Alt), 768 is 512 + 256 (Shift and
    // Super). The labels are written by hand and must be kept in step with the numbers. The first
    // entry equals a default-constructed HotKeyCombo.
    static const std::array<HotKeyCombo, 5> all{{
        {46, 4096, QStringLiteral("Ctrl+M")},
        {46, 6144, QStringLiteral("Ctrl+Alt+M")},
        {49, 6144, QStringLiteral("Ctrl+Alt+Space")},
        {49, 2048, QStringLiteral("Alt+Space")},
        {46, 768, QStringLiteral("Super+Shift+M")},
    }};
    return all;
}

DebugFlags::Notifier &DebugFlags::notifier()
{
    // Initialised once, even when several threads ask first. That first caller may be a worker, so
    // the object is moved to the application's thread, which only the thread that created it may
    // do. Without an application object it stays with its creator.
    static Notifier *instance = [] {
        auto *n = new Notifier; // lives as long as the process
        if (QCoreApplication *app = QCoreApplication::instance())
            n->moveToThread(app->thread());
        return n;
    }();
    return *instance;
}

QUrl DebugFlags::serverURL()
{
    // A value that is set but unusable does not end the chain: it is reported and MemeCDNBase is
    // tried next.
    if (auto url = usableURL(QStringLiteral("MEME_SERVER"), Environment::value(QStringLiteral("MEME_SERVER"))))
        return *url;
    if (auto url = usableURL(QStringLiteral("MemeCDNBase"), plist(QStringLiteral("MemeCDNBase"))))
        return *url;
    return QUrl(kDefaultServer);
}

QUrl DebugFlags::apiURL()
{
    if (auto url = usableURL(QStringLiteral("MEME_API"), Environment::value(QStringLiteral("MEME_API"))))
        return *url;
    if (auto url = usableURL(QStringLiteral("MemeAPIBase"), plist(QStringLiteral("MemeAPIBase"))))
        return *url;
    // Without a usable address of its own, the API is taken to live on the content server, found
    // by that server's whole chain.
    return QUrl(serverURL().toString());
}

std::optional<QString> DebugFlags::appKey()
{
    if (auto key = Environment::value(QStringLiteral("MEME_APP_KEY")))
        return key;
    return plist(QStringLiteral("MemeAppKey"));
}

QList<Http::Header> DebugFlags::identityHeaders()
{
    // Asking for the id may create it, so building headers is not a pure read on a fresh install.
    QList<Http::Header> headers{{"x-install-id", installID().toUtf8()}};
    if (const auto key = appKey())
        headers.append(Http::Header("x-app-key", key->toUtf8()));
    return headers;
}

bool DebugFlags::showDebug()
{
    // The environment can switch this on but not off: MEME_DEBUG=0 merely passes the question on
    // to Info.json. An absent value compares unequal to "1".
    if (Environment::value(QStringLiteral("MEME_DEBUG")) == QStringLiteral("1"))
        return true;
    return plist(QStringLiteral("MemeDebug")) == QStringLiteral("1");
}

bool DebugFlags::cloudAPI()
{
    // Tests presence, not usability. With an unusable MEME_API this is still true, and apiURL()
    // falls through to its next source.
    return Environment::value(QStringLiteral("MEME_API")).has_value() || plist(QStringLiteral("MemeAPIBase")).has_value();
}

QString DebugFlags::installID()
{
    // The id is read or made inside a single update() call. Any stored text is kept as it is;
    // anything else gives way to a new random UUID in lower case, 36 characters with its hyphens.
    return d().update(QStringLiteral("installID"), [](const QJsonValue &current) {
                  if (current.isString())
                      return current;
                  return QJsonValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower());
              })
        .toString();
}

DebugFlags::HotKeyCombo DebugFlags::hotKey()
{
    const QJsonValue code = d().value(QStringLiteral("hotKeyCode"));
    const QJsonValue label = d().value(QStringLiteral("hotKeyLabel"));
    // The combination is taken whole or not at all: a code without a label gives the default
    // Ctrl+M, never a stored key under a default label.
    if (code.isUndefined() || code.isNull() || !label.isString())
        return {};
    const qint64 keyCode = Defaults::integerReading(code);
    const qint64 modifiers = Defaults::integerReading(d().value(QStringLiteral("hotKeyMods")));
    constexpr qint64 max = std::numeric_limits<std::uint32_t>::max();
    // Checked before narrowing, since a cast of -1 would wrap to 4294967295 and pass for a key
    // code.
    if (keyCode < 0 || keyCode > max || modifiers < 0 || modifiers > max)
        return {};
    return {static_cast<std::uint32_t>(keyCode), static_cast<std::uint32_t>(modifiers), label.toString()};
}

bool DebugFlags::setHotKey(const HotKeyCombo &combo)
{
    // All three values go in one call and are announced once, so an observer of this change does
    // not meet a new key with old modifiers.
    const bool stored = d().setValues({{QStringLiteral("hotKeyCode"), qint64(combo.keyCode)},
                                       {QStringLiteral("hotKeyMods"), qint64(combo.modifiers)},
                                       {QStringLiteral("hotKeyLabel"), combo.label}});
    post();
    return stored;
}

qint64 DebugFlags::cacheMB()
{
    // Negative caps and caps whose byte count overflows 64 bits read as the default.
    constexpr qint64 max = std::numeric_limits<qint64>::max() / 1000000;
    // 0 is a valid cap and is returned as such. The upper bound is 9223372036854, which times
    // 1000000 still fits.
    return wholeNumber(QStringLiteral("cacheMB"), 0, max).value_or(kDefaultCacheMB);
}

bool DebugFlags::setCacheMB(qint64 megabytes)
{
    // Stored unchecked; the getter applies the range. After storing -5, cacheMB() returns 500.
    const bool stored = d().set(QStringLiteral("cacheMB"), megabytes);
    post();
    return stored;
}

int DebugFlags::restoreDelayMs()
{
    // Any whole number the type holds, negative too, as stored; callers clamp.
    const auto ms = wholeNumber(QStringLiteral("restoreDelayMs"), std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max());
    // Tests whether a number was found, not its value, so a stored 0 stays 0.
    return ms ? static_cast<int>(*ms) : kDefaultRestoreDelayMs;
}

bool DebugFlags::setRestoreDelayMs(int ms)
{
    const bool stored = d().set(QStringLiteral("restoreDelayMs"), ms);
    post();
    return stored;
}

QString DebugFlags::rawValue(DragPayload payload)
{
    // These letters are the stored format, so changing one orphans settings already saved. With no
    // default label, compilers can warn about an unhandled enumerator; the return after the switch
    // covers values outside the enum.
    switch (payload) {
    case DragPayload::a:
        return QStringLiteral("a");
    case DragPayload::b:
        return QStringLiteral("b");
    case DragPayload::c:
        return QStringLiteral("c");
    }
    return QStringLiteral("b");
}

QString DebugFlags::rawValue(PastePayload payload)
{
    switch (payload) {
    case PastePayload::pngOnly:
        return QStringLiteral("pngOnly");
    case PastePayload::pngTiff:
        return QStringLiteral("pngTiff");
    case PastePayload::fileURLPng:
        return QStringLiteral("fileURLPng");
    case PastePayload::jpegOnly:
        return QStringLiteral("jpegOnly");
    }
    return QStringLiteral("pngOnly");
}

DragPayload DebugFlags::dragPayload()
{
    const auto text = d().stringValue(QStringLiteral("dragPayload"));
    if (text == QStringLiteral("a"))
        return DragPayload::a;
    if (text == QStringLiteral("c"))
        return DragPayload::c;
    // "b", a missing value and an unknown text all end here. The comparison is case-sensitive, so
    // "A" does too.
    return DragPayload::b;
}

bool DebugFlags::setDragPayload(DragPayload payload)
{
    const bool stored = d().set(QStringLiteral("dragPayload"), rawValue(payload));
    post();
    return stored;
}

PastePayload DebugFlags::pastePayload()
{
    const auto text = d().stringValue(QStringLiteral("pastePayload"));
    // Comparing through rawValue() keeps reading and writing on one spelling. A new payload must
    // also join this list, or its stored name reads back as pngOnly.
    for (PastePayload p : {PastePayload::pngOnly, PastePayload::pngTiff, PastePayload::fileURLPng, PastePayload::jpegOnly})
        if (text == rawValue(p))
            return p;
    return PastePayload::pngOnly;
}

bool DebugFlags::setPastePayload(PastePayload payload)
{
    const bool stored = d().set(QStringLiteral("pastePayload"), rawValue(payload));
    post();
    return stored;
}

bool DebugFlags::stressIndex() { return d().boolValue(QStringLiteral("stressIndex")); }
bool DebugFlags::setStressIndex(bool on) { return setBool(QStringLiteral("stressIndex"), on, true); }
bool DebugFlags::activatingMode() { return d().boolValue(QStringLiteral("activatingMode")); }
bool DebugFlags::setActivatingMode(bool on) { return setBool(QStringLiteral("activatingMode"), on, true); }
bool DebugFlags::shareUsage() { return d().boolValue(QStringLiteral("shareUsage")); }
bool DebugFlags::setShareUsage(bool on) { return setBool(QStringLiteral("shareUsage"), on, true); }
bool DebugFlags::semanticSearch() { return d().boolValue(QStringLiteral("semanticSearch")); }
bool DebugFlags::setSemanticSearch(bool on) { return setBool(QStringLiteral("semanticSearch"), on, true); }
bool DebugFlags::onboarded() { return d().boolValue(QStringLiteral("onboarded")); }
// The false keeps post() from running, so observers are not woken for mere progress state.
bool DebugFlags::setOnboarded(bool done) { return setBool(QStringLiteral("onboarded"), done, false); }
bool DebugFlags::tourSeen() { return d().boolValue(QStringLiteral("tourSeen")); }
bool DebugFlags::setTourSeen(bool seen) { return setBool(QStringLiteral("tourSeen"), seen, false); }

// Handed out as stored, with no address check here; RemoteSearch::meilisearch() turns away a
// missing, empty or invalid one.
std::optional<QString> DebugFlags::searchURL() { return d().stringValue(QStringLiteral("searchURL")); }
std::optional<QString> DebugFlags::searchKey() { return d().stringValue(QStringLiteral("searchKey")); }

bool DebugFlags::preparesPngCopy()
{
    // With jpegOnly, drag payloads a and c need no PNG and give false, while b carries PNG data
    // and gives true. Any other paste payload gives true whatever the drag payload is.
    return !(pastePayload() == PastePayload::jpegOnly && dragPayload() != DragPayload::b);
}
