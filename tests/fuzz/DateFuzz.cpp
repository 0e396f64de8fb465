// An internet date-time as stored records hold it. A date that reads must
// write as a text that reads back to the same instant.
#include "Data/InternetDate.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto date = InternetDate::parse(QString::fromUtf8(Fuzz::bytes(data, size)));
    if (date)
        Fuzz::require(InternetDate::parse(InternetDate::text(*date)) == date, "a date that reads writes back readably");
    return 0;
}
