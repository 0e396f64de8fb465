#pragma once
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

// The user defaults: a typed JSON object in one file (mode 0600), replaced
// atomically at every write and read again when another writer changed it.
// A file that is missing, unreadable or not a JSON object reads as empty; an
// unreadable one is logged and kept as "<file>.bad-<date>-<time>" when the
// first write replaces it, never over an earlier one. Thread-safe.
class Defaults
{
public:
    explicit Defaults(QString filePath);
    Defaults(const Defaults &) = delete;
    Defaults &operator=(const Defaults &) = delete;

    // $XDG_CONFIG_HOME/Quodlin/defaults.json
    static Defaults &standard();

    const QString &filePath() const { return m_path; }

    // Undefined when absent.
    QJsonValue value(const QString &key) const;
    // Stores the value (Undefined removes the key). False when the file could
    // not be written; the value is still kept for this process.
    bool set(const QString &key, const QJsonValue &value);
    bool remove(const QString &key);
    // Stores several values in one write, so no reader sees only some of them.
    bool setValues(const QJsonObject &values);
    // Replaces the value with change(current) in one step, so that racing
    // callers agree; writes only when the value changed. Returns the new value.
    QJsonValue update(const QString &key, const std::function<QJsonValue(const QJsonValue &)> &change);

    // True once after a file that could not be read was found, for the one
    // notice to the user.
    bool takeBadFileNotice();

    // The typed readings; a value of another type reads as the fallback.
    bool boolValue(const QString &key) const { return boolReading(value(key)); }
    qint64 integerValue(const QString &key) const { return integerReading(value(key)); }
    std::optional<QString> stringValue(const QString &key) const;

    // Boolean reading: a Boolean; a number other than 0; a text whose first
    // character (after blanks, signs and leading zeros) is Y, T or 1-9, in
    // either case. Everything else, absent included, is false.
    static bool boolReading(const QJsonValue &value);
    // Integer reading: a number (truncated toward zero, saturated to 64 bits)
    // or a text holding a number. Everything else, a Boolean too, is 0.
    static qint64 integerReading(const QJsonValue &value);

private:
    struct Stamp
    {
        bool exists = false;
        qint64 inode = 0, size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stampLocked() const;
    void refreshLocked() const;
    bool storeLocked();

    const QString m_path;
    mutable std::mutex m_mutex;
    mutable QJsonObject m_values;
    mutable Stamp m_stamp;
    mutable bool m_loaded = false;
    mutable bool m_badFile = false;
    mutable bool m_badFileNotice = false;
};
