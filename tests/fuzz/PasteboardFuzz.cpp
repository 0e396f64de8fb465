// What a paste or a drop offers the library window: formats and their bytes.
// The input is a list of format and bytes pairs, each text ended by a
// backslash and one other character (a doubled backslash is a backslash).
#include "Data/GenmojiImporter.h"
#include "FuzzSupport.h"

#include <QMimeData>
#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    QMimeData mime;
    while (input.remaining_bytes() > 0) {
        const std::string format = input.ConsumeRandomLengthString();
        const std::string bytes = input.ConsumeRandomLengthString();
        mime.setData(QString::fromStdString(format), QByteArray::fromStdString(bytes));
    }
    GenmojiImporter::describe(&mime);
    for (const auto &item : GenmojiImporter::extract(&mime))
        Fuzz::require(!item.data.isEmpty(), "an extracted item carries its bytes");
    return 0;
}
