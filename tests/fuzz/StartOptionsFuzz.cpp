// What a later start, or anyone else of this user, writes to the running
// program's socket: one line read as the start's options.
#include "App/StartOptions.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line = Fuzz::bytes(data, size);
    const std::optional<StartOptions> options = StartOptions::read(line);
    if (!options)
        return 0;
    // What is taken is what a start would have sent: it reads back the same.
    Fuzz::require(StartOptions::read(options->message()) == options, "a message reads back as itself");
    Fuzz::require(!options->query || options->show, "a query only with --show");
    return 0;
}
