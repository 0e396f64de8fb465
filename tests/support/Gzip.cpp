/*
 * Streams the chunk through one zlib deflate run and collects the compressed bytes in a growing
 * array.
 */
#include "support/Gzip.h"

#include <zlib.h>

QByteArray gzipRepeated(const QByteArray &chunk, qint64 times)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16 /* gzip wrapper */, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    char buffer[1 << 16];
    // The extra pass after the last chunk feeds no input and sends Z_FINISH, which writes the gzip
    // trailer. With times 2, i runs over 0, 1 and 2.
    for (qint64 i = 0; i <= times; ++i) {
        const bool last = i == times;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        z.avail_in = last ? 0 : uInt(chunk.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}
