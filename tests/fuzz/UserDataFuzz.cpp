// "userdata.json" as found on disk: favourites, recents, picks and uses.
#include "Data/UserData.h"
#include "FuzzSupport.h"

// Writes each input over the same file, opens it as a UserData and calls its readings. The one
// property checked is the cap on recents; the other results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = Fuzz::file(QStringLiteral("userdata.json"));
    Fuzz::write(path, Fuzz::bytes(data, size));
    UserData userData(path);
    userData.mostUsedIDs(1, 10);
    for (auto it = userData.picks().cbegin(); it != userData.picks().cend(); ++it)
        UserData::key(it.key());
    Fuzz::require(userData.recents().size() <= UserData::maxRecents, "recents stay within their cap");
    return 0;
}
