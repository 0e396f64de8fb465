/*
 * Checks the settings file behind Defaults: how values are written and reread, how changes by
 * others are noticed, and what happens when the file is damaged, too large or not a file at all.
 * The tests change the file directly or through a second Defaults on the same path, then ask the
 * first object again, so an answer from stale memory would show. Bad content must read as empty,
 * be reported once and survive as a backup when new settings are saved. The last test covers the
 * static readings of a JSON value as a Boolean and as an integer.
 */
#include "Platform/Defaults.h"
#include "Platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class DefaultsFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The sub folder does not exist at first, so a test that starts with set also checks that the
    // folder is created.
    QString path() const { return dir.path() + QStringLiteral("/sub/defaults.json"); }
    // Returns void because ASSERT_TRUE needs it: a failure there leaves this helper, not the
    // calling test.
    void writeRaw(const QByteArray &bytes)
    {
        QDir().mkpath(dir.path() + QStringLiteral("/sub"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray readRaw(const QString &p) const
    {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

int mode(const QString &path)
{
    struct stat st{};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}

TEST_F(DefaultsFile, WritesAPrivateFileAtomicallyAndKeepsTypes)
{
    Defaults d(path());
    EXPECT_TRUE(d.value(QStringLiteral("x")).isUndefined());
    ASSERT_TRUE(d.set(QStringLiteral("int"), 46));
    ASSERT_TRUE(d.set(QStringLiteral("double"), 250.0));
    ASSERT_TRUE(d.set(QStringLiteral("text"), QStringLiteral("250")));
    ASSERT_TRUE(d.set(QStringLiteral("flag"), true));
    EXPECT_EQ(mode(path()), 0600);
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/sub")).entryList(QDir::Files), QStringList{QStringLiteral("defaults.json")});

    Defaults reread(path());
    EXPECT_EQ(reread.value(QStringLiteral("int")), QJsonValue(46));
    EXPECT_TRUE(reread.value(QStringLiteral("double")).isDouble());
    EXPECT_EQ(reread.value(QStringLiteral("text")), QJsonValue(QStringLiteral("250")));
    EXPECT_EQ(reread.value(QStringLiteral("flag")), QJsonValue(true));

    // Removed through the second object, while d had itself written the value and could still
    // remember it.
    ASSERT_TRUE(reread.remove(QStringLiteral("int")));
    EXPECT_TRUE(d.value(QStringLiteral("int")).isUndefined()); // d sees the other writer
}

TEST_F(DefaultsFile, SeesChangesMadeByAnotherWriter)
{
    Defaults d(path());
    d.set(QStringLiteral("cacheMB"), 500);
    // Overwrites the file behind the back of d, which last stored 500. Both the new number and,
    // further down, the file's removal must show without a new object.
    writeRaw(R"({"cacheMB": 250, "extra": "x"})");
    EXPECT_EQ(d.value(QStringLiteral("cacheMB")), QJsonValue(250));
    QFile::remove(path());
    EXPECT_TRUE(d.value(QStringLiteral("cacheMB")).isUndefined());
}

TEST_F(DefaultsFile, UnreadableContentReadsEmptyIsLoggedOnceAndEveryBadFileIsKept)
{
    QStringList logged;
    SystemLog::setCapture([&](const QString &line) { logged.append(line); });
    // Broken JSON, valid JSON that is no object, an empty file and binary bytes all count as bad.
    // The last one gives its length because it starts with a zero byte, where a plain C string
    // would end.
    const QByteArray cases[] = {"garbage{", "[1,2,3]", "\"text\"", "", QByteArray("\0\xff\xfe", 3)};
    for (const QByteArray &bytes : cases) {
        writeRaw(bytes);
        Defaults d(path());
        // This read meets the bad file. The further reads on the same object must not log it
        // again, which the counts after the loop confirm.
        EXPECT_TRUE(d.value(QStringLiteral("cacheMB")).isUndefined()) << bytes.toStdString();
        EXPECT_FALSE(d.boolValue(QStringLiteral("shareUsage")));
        EXPECT_TRUE(d.takeBadFileNotice());
        EXPECT_FALSE(d.takeBadFileNotice()); // one notice per bad file
        // Saving must work despite the bad file: a new object then reads the value from disk, and
        // no second notice comes up.
        ASSERT_TRUE(d.set(QStringLiteral("shareUsage"), true));
        EXPECT_TRUE(Defaults(path()).boolValue(QStringLiteral("shareUsage")));
        EXPECT_FALSE(d.takeBadFileNotice());
    }
    // Each bad file has a backup of its own, also within one second.
    const QDir folder(dir.path() + QStringLiteral("/sub"));
    const QStringList kept = folder.entryList({QStringLiteral("defaults.json.bad-*")}, QDir::Files, QDir::Name);
    // The rounds usually fall within one second, so names made from the time alone would clash and
    // a later backup could replace an earlier one. One file per case, with every content found
    // again, rules that out.
    ASSERT_EQ(kept.size(), qsizetype(std::size(cases)));
    QList<QByteArray> contents;
    for (const QString &name : kept)
        contents.append(readRaw(folder.filePath(name)));
    for (const QByteArray &bytes : cases)
        EXPECT_TRUE(contents.contains(bytes)) << bytes.toStdString();
    EXPECT_EQ(logged.filter(QStringLiteral("the user defaults are not a JSON object")).size(), qsizetype(std::size(cases)));
    EXPECT_EQ(logged.filter(QStringLiteral("the unreadable user defaults are kept as ")).size(), qsizetype(std::size(cases)));
    // The capture refers to the local list, so it has to be cleared before the list goes out of
    // scope.
    SystemLog::setCapture({});
}

TEST_F(DefaultsFile, AFileThatCannotBeReadIsLoggedAndReadsEmpty)
{
    // Far larger than any defaults file: not read at all.
    writeRaw(QByteArray(17 * 1024 * 1024, ' ') + R"({"cacheMB": 250})");
    // The 17 MiB of spaces are legal JSON whitespace before a valid object, so parsing would have
    // given 250. Only the size can make the value undefined.
    QStringList logged;
    SystemLog::setCapture([&](const QString &line) { logged.append(line); });
    Defaults d(path());
    EXPECT_TRUE(d.value(QStringLiteral("cacheMB")).isUndefined());
    EXPECT_TRUE(d.takeBadFileNotice());
    // Compares the whole log: one line, with its own wording and the path, and none of the
    // messages for content that is no JSON object.
    EXPECT_EQ(logged, QStringList{QStringLiteral("the user defaults could not be read, the built-in ones are used: ") + path()});
    SystemLog::setCapture({});
}

TEST_F(DefaultsFile, AFolderInPlaceOfTheFileIsNoCrash)
{
    QDir().mkpath(path());
    Defaults d(path());
    EXPECT_TRUE(d.value(QStringLiteral("a")).isUndefined());
    // False tells the caller that nothing reached the disk. The value still counts in memory, so
    // the setting holds until the process ends.
    EXPECT_FALSE(d.set(QStringLiteral("a"), 1));
    EXPECT_EQ(d.value(QStringLiteral("a")), QJsonValue(1)); // kept for this process
}

TEST_F(DefaultsFile, RacingUpdatesAgreeOnOneValue)
{
    Defaults d(path());
    std::atomic<int> created = 0;
    // Sized before the threads start, so each one writes only its own element and the vector never
    // reallocates under them.
    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The callback gets the present value and returns the one to store. Returning an
            // existing string unchanged makes the first thread's id win, and the others get that
            // id as their result.
            seen[t] = d.update(QStringLiteral("installID"), [&](const QJsonValue &v) {
                           if (v.isString())
                               return v;
                           ++created;
                           return QJsonValue(QStringLiteral("id-%1").arg(t));
                       }).toString();
        });
    for (auto &thread : threads)
        thread.join();
    // Exactly one id made means that reading, deciding and storing are one step: had two threads
    // both found no value, this would be 2.
    EXPECT_EQ(created.load(), 1);
    for (const QString &s : seen)
        EXPECT_EQ(s, seen[0]);
    // A new object reads the file, so the id the threads agreed on is also the one saved.
    EXPECT_EQ(Defaults(path()).value(QStringLiteral("installID")).toString(), seen[0]);
}

TEST(DefaultsReading, BooleanAndIntegerReadings)
{
    struct Case
    {
        QJsonValue value;
        bool boolean;
        qint64 integer;
    };
    // Fractions are cut towards zero, so -2.5 gives -2, and 1e30 is held at the largest qint64,
    // since converting it directly would be undefined. Text with a number in it reads like that
    // number, also with spaces around it or as 4096.0. Words such as YES and true count as true
    // but have no integer value. Arrays and objects read as false and 0.
    const Case cases[] = {
        {QJsonValue(QJsonValue::Undefined), false, 0},
        {QJsonValue(QJsonValue::Null), false, 0},
        {true, true, 0}, // a Boolean is no number
        {false, false, 0},
        {0, false, 0},
        {46, true, 46},
        {-1, true, -1},
        {46.9, true, 46},
        {-2.5, true, -2},
        {1e30, true, std::numeric_limits<qint64>::max()},
        {QStringLiteral("46"), true, 46},
        {QStringLiteral(" 12 "), true, 12},
        {QStringLiteral("4096.0"), true, 4096},
        {QStringLiteral("abc"), false, 0},
        {QStringLiteral("YES"), true, 0},
        {QStringLiteral("true"), true, 0},
        {QStringLiteral("no"), false, 0},
        {QStringLiteral("0"), false, 0},
        {QStringLiteral("007"), true, 7},
        {QString(), false, 0},
        {QJsonArray{1}, false, 0},
        {QJsonObject{{QStringLiteral("a"), 1}}, false, 0},
    };
    for (const Case &c : cases) {
        // A JSON document holds only an array or an object at the top, so the value is wrapped in
        // an array to print it when a check fails.
        const QString shown = QString::fromUtf8(QJsonDocument(QJsonArray{c.value}).toJson(QJsonDocument::Compact));
        EXPECT_EQ(Defaults::boolReading(c.value), c.boolean) << shown.toStdString();
        EXPECT_EQ(Defaults::integerReading(c.value), c.integer) << shown.toStdString();
    }
}
