#include "Platform/Defaults.h"

#include "Platform/AtomicFile.h"
#include "Platform/LocalFile.h"
#include "Platform/Paths.h"
#include "Platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>
#include <utility>
#include <limits>
#include <sys/stat.h>

namespace {

// A defaults file is a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

}

Defaults::Defaults(QString filePath)
    : m_path(std::move(filePath))
{
}

Defaults &Defaults::standard()
{
    static Defaults instance(Paths::config() + QStringLiteral("/defaults.json"));
    return instance;
}

QJsonValue Defaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return m_values.value(key);
}

std::optional<QString> Defaults::stringValue(const QString &key) const
{
    const QJsonValue v = value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool Defaults::set(const QString &key, const QJsonValue &value)
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    // Undefined stands for no entry, which is how remove() works; a JSON null is stored like any
    // other value.
    if (value.isUndefined())
        m_values.remove(key);
    else
        m_values.insert(key, value);
    return storeLocked();
}

bool Defaults::setValues(const QJsonObject &values)
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    // The whole batch is one file write, so a reader of the file never finds half of it.
    for (auto it = values.begin(); it != values.end(); ++it)
        m_values.insert(it.key(), it.value());
    return storeLocked();
}

bool Defaults::remove(const QString &key)
{
    return set(key, QJsonValue(QJsonValue::Undefined));
}

QJsonValue Defaults::update(const QString &key, const std::function<QJsonValue(const QJsonValue &)> &change)
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    const QJsonValue current = m_values.value(key);
    // change runs with the mutex held, so no other thread can write between the read and the
    // store. It must not call back into this object.
    const QJsonValue next = change(current);
    // An unchanged value costs no write. The new value is returned even when storing it fails.
    if (next != current || next.isUndefined() != current.isUndefined()) {
        if (next.isUndefined())
            m_values.remove(key);
        else
            m_values.insert(key, next);
        storeLocked();
    }
    return next;
}

Defaults::Stamp Defaults::stampLocked() const
{
    struct stat st{};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return {};
    // The inode tells a file renamed over the old one even at equal size, and the change time
    // tells an edit whose modification time was set back. Times are in nanoseconds: 2 s and 5 ns
    // give 2000000005.
    return {true, static_cast<qint64>(st.st_ino), static_cast<qint64>(st.st_size),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void Defaults::refreshLocked() const
{
    const Stamp now = stampLocked();
    if (m_loaded && now == m_stamp)
        return;
    m_loaded = true;
    m_stamp = now;
    m_values = {};
    m_badFile = false;
    if (!now.exists)
        return;
    if (!QFileInfo(m_path).isFile())
        return; // not ours to move aside; writes fail until it is gone
    const auto bytes = LocalFile::read(m_path, kMaxFileBytes);
    const QJsonDocument doc = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
    if (doc.isObject()) {
        m_values = doc.object();
        return;
    }
    m_badFile = true;
    m_badFileNotice = true;
    SystemLog::line(QStringLiteral("the user defaults ") + (bytes ? QStringLiteral("are not a JSON object")
                                                                  : QStringLiteral("could not be read"))
                    + QStringLiteral(", the built-in ones are used: ") + m_path);
}

bool Defaults::takeBadFileNotice()
{
    std::lock_guard lock(m_mutex);
    refreshLocked();
    return std::exchange(m_badFileNotice, false);
}

bool Defaults::storeLocked()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!Paths::makeFolder(folder)) {
        SystemLog::line(QStringLiteral("the user defaults could not be saved: no folder ") + folder);
        return false;
    }
    if (m_badFile && m_stamp.exists) {
        // Keep what could not be read, in case a person wants it back.
        const auto kept = AtomicFile::keepAside(m_path);
        SystemLog::line(kept ? QStringLiteral("the unreadable user defaults are kept as ") + *kept
                             : QStringLiteral("the unreadable user defaults could not be kept aside: ") + m_path);
    }
    if (!AtomicFile::write(m_path, QJsonDocument(m_values).toJson(QJsonDocument::Indented))) {
        // The values still hold for this process; the next write tries again.
        SystemLog::line(QStringLiteral("the user defaults could not be saved: ") + m_path);
        return false;
    }
    m_badFile = false;
    m_stamp = stampLocked();
    return true;
}

bool Defaults::boolReading(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (!value.isString())
        return false;
    // Spaces, signs and zeros are skipped in that order and the next character decides: " +007"
    // stops at 7 and is true, "000" runs out and is false, "no" is false.
    const QString text = value.toString();
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    while (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < text.size() && text.at(i) == u'0')
        ++i;
    if (i >= text.size())
        return false;
    const QChar c = text.at(i);
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 Defaults::integerReading(const QJsonValue &value)
{
    double number;
    if (value.isDouble()) {
        // A number held as an integer is returned as it is; through a double, 9007199254740993
        // would become 9007199254740992.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return value.toInteger();
        number = value.toDouble();
    } else if (value.isString()) {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Whole numbers are tried first for the same exactness. "12.7" fails here, is read as a
        // double and ends as 12; "-3.9" ends as -3.
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        number = text.toDouble(&ok);
        if (!ok)
            return 0;
    } else {
        return 0;
    }
    if (std::isnan(number))
        return 0;
    // As a double this rounds up to 2^63, one more than qint64 can hold. Hence >= below: casting a
    // value that large would be undefined.
    constexpr double limit = 9223372036854775807.0;
    if (number >= limit)
        return std::numeric_limits<qint64>::max();
    if (number <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(number));
}
