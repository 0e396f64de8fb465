// An update feed as fetched. The input is tried as the whole file, and as the
// feed body signed with a key of this run, so that the fuzzer reaches what
// only a signed feed reaches. Whatever is offered must be a sound offer.
#include "../Update/SoftwareUpdateFixtures.h"
#include "FuzzSupport.h"
#include "Update/SoftwareUpdateFeed.h"

namespace {

void requireSound(const SoftwareUpdate::FeedCheck &check, const QString &running)
{
    using Result = SoftwareUpdate::FeedCheck::Result;
    if (check.result == Result::invalid) {
        Fuzz::require(!check.error.isEmpty(), "a refused feed says why");
        return;
    }
    const SoftwareUpdate::FeedItem &item = check.item;
    Fuzz::require(SoftwareUpdate::isVersion(item.version), "an offer names a version");
    Fuzz::require((SoftwareUpdate::compareVersions(item.version, running) > 0) == (check.result == Result::newer),
                  "only a newer version is offered as newer");
    Fuzz::require(item.size > 0 && item.size < SoftwareUpdate::kMaxArchiveBytes, "an offer's size is bounded");
    Fuzz::require(item.sha256.size() == 32, "an offer has a whole checksum");
    Fuzz::require(SoftwareUpdate::isAllowedUrl(item.archive.toString(QUrl::FullyEncoded)),
                  "an offer's archive comes from an allowed address");
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const UpdateFixtures::KeyPair key;
    static const QUrl feed(QStringLiteral("https://updates.example/quodlin/feed"));
    const QString running = QStringLiteral("0.1.0");
    const QByteArray bytes = Fuzz::bytes(data, size);

    const auto unsigned_ = SoftwareUpdate::checkFeed(bytes, key.publicKey, feed, running);
    Fuzz::require(unsigned_.result == SoftwareUpdate::FeedCheck::Result::invalid, "only our key's signature passes");
    requireSound(SoftwareUpdate::checkFeed(key.sign(bytes), key.publicKey, feed, running), running);
    return 0;
}
