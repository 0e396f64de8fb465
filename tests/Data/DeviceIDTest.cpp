#include "Data/DeviceID.h"

#include "Platform/Defaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool isDeviceId(const QString &s)
{
    return QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(s).hasMatch();
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

class DeviceIDTest : public ::testing::Test
{
protected:
    void SetUp() override { Defaults::standard().remove(QStringLiteral("deviceIDFallback")); }
    void TearDown() override { DeviceID::setMachineIdFilesForTesting(std::nullopt); }
    QTemporaryDir dir;
};

}

TEST_F(DeviceIDTest, MachineIdIsHashedWithTheSalt)
{
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString value = DeviceID::compute(id);
    EXPECT_TRUE(isDeviceId(value));
    const QByteArray expected = QCryptographicHash::hash(("quodlin.devices.salt:" + id).toUtf8(),
                                                         QCryptographicHash::Sha256).toHex().left(32);
    EXPECT_EQ(value, QString::fromLatin1(expected));
    EXPECT_FALSE(Defaults::standard().value(QStringLiteral("deviceIDFallback")).isString());
}

TEST_F(DeviceIDTest, MachineIdFilesAreValidated)
{
    struct Case { QByteArray first; QByteArray second; std::optional<QString> expected; };
    const Case cases[] = {
        {"0123456789ABCDEF0123456789abcdef\n", "", QStringLiteral("0123456789abcdef0123456789abcdef")},
        {"not-a-machine-id\n", "fedcba9876543210fedcba9876543210\n", QStringLiteral("fedcba9876543210fedcba9876543210")},
        {"", "", std::nullopt},
        {"0123456789abcdef0123456789abcdef0\n", "", std::nullopt},
    };
    for (const Case &c : cases) {
        DeviceID::setMachineIdFilesForTesting(QStringList{writeFile(dir, "a", c.first), writeFile(dir, "b", c.second)});
        EXPECT_EQ(DeviceID::machineId(), c.expected) << c.first.constData();
    }
    DeviceID::setMachineIdFilesForTesting(QStringList{dir.filePath("missing")});
    EXPECT_EQ(DeviceID::machineId(), std::nullopt);
}

TEST_F(DeviceIDTest, WithoutMachineIdTheFallbackIsStoredAndKept)
{
    const QString first = DeviceID::compute(std::nullopt);
    EXPECT_TRUE(isDeviceId(first));
    EXPECT_EQ(Defaults::standard().value(QStringLiteral("deviceIDFallback")).toString(), first);
    EXPECT_EQ(DeviceID::compute(std::nullopt), first);

    // An edited stored text is used as it stands, not hashed again.
    Defaults::standard().set(QStringLiteral("deviceIDFallback"), QStringLiteral("edited"));
    EXPECT_EQ(DeviceID::compute(std::nullopt), QStringLiteral("edited"));
}

TEST_F(DeviceIDTest, ValueIsComputedOnce)
{
    const QString a = DeviceID::value();
    DeviceID::setMachineIdFilesForTesting(QStringList{writeFile(dir, "a", "fedcba9876543210fedcba9876543210")});
    EXPECT_EQ(DeviceID::value(), a);
    EXPECT_TRUE(isDeviceId(a));
}
