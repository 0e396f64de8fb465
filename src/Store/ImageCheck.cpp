/*
 * Tells from the leading bytes whether data is JPEG, PNG, GIF or WebP, then follows the
 * container's own lengths to its end without decoding pixels. The walkers rely on isWhole having
 * matched the signature, since they start behind it. Bytes after the end marker are not looked at.
 */
#include "Store/ImageCheck.h"

#include <algorithm>

namespace {

using Bytes = const unsigned char *;

// The casts come before the shifts: a promoted int would overflow for a top byte of 0x80 or more.
quint32 bigEndian32(Bytes p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

// Segments up to each scan, the scan's data up to its next marker, and so on
// until the end-of-image marker.
bool jpegIsWhole(Bytes p, qsizetype size)
{
    qsizetype at = 2;
    while (at + 1 < size) {
        if (p[at] != 0xFF)
            return false;
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return true;
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (at + 1 >= size)
            return false;
        const qsizetype length = qsizetype(p[at]) << 8 | p[at + 1];
        // The length counts its own two bytes, so less than 2 is malformed. With 00 10, at moves
        // 16 bytes on from the length field, to the next marker.
        if (length < 2)
            return false;
        at += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: FF is followed by 00 (a stuffed byte) or a restart.
        while (at + 1 < size && !(p[at] == 0xFF && p[at + 1] != 0x00 && (p[at + 1] < 0xD0 || p[at + 1] > 0xD7)))
            ++at;
    }
    return false;
}

// Chunks, each with its length, up to IEND.
bool pngIsWhole(Bytes p, qsizetype size)
{
    qsizetype at = 8;
    while (at + 8 <= size) {
        const qsizetype length = bigEndian32(p + at);
        const bool end = std::equal(p + at + 4, p + at + 8, "IEND");
        // Length, type and CRC take 4 bytes each. An empty IEND at offset 100 needs 112 bytes;
        // testing the size before end refuses one whose CRC is cut off.
        at += 12 + length;
        if (at > size)
            return false;
        if (end)
            return true;
    }
    return false;
}

// Blocks and their sub-blocks up to the trailer.
bool gifIsWhole(Bytes p, qsizetype size)
{
    if (size < 13)
        return false;
    qsizetype at = 13;
    // The low three bits give the colour count: 7 means 256 entries of 3 bytes, so 768 bytes to
    // skip.
    if (p[10] & 0x80)
        at += 3 * (qsizetype(1) << ((p[10] & 0x07) + 1));
    const auto skipSubBlocks = [&] {
        while (at < size && p[at] != 0)
            at += 1 + p[at];
        // Steps over the zero terminator. If the data ran out first, at is already past the end
        // and the outer loop gives false.
        ++at;
    };
    while (at < size) {
        const unsigned char kind = p[at];
        if (kind == 0x3B)
            return true;
        if (kind == 0x21) {
            at += 2;
            skipSubBlocks();
        } else if (kind == 0x2C) {
            if (at + 10 > size)
                return false;
            const unsigned char flags = p[at + 9];
            at += 10;
            if (flags & 0x80)
                at += 3 * (qsizetype(1) << ((flags & 0x07) + 1));
            ++at; // LZW code size
            skipSubBlocks();
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

bool ImageCheck::isWhole(const QByteArray &bytes)
{
    const auto p = reinterpret_cast<Bytes>(bytes.constData());
    const qsizetype size = bytes.size();
    if (bytes.startsWith("\xFF\xD8"))
        return jpegIsWhole(p, size);
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return pngIsWhole(p, size);
    if (bytes.startsWith("GIF8"))
        return gifIsWhole(p, size);
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        // The WEBP match proves that 12 bytes exist, so these reads are in range. The
        // little-endian length leaves out the first 8 bytes: 1000 needs a file of 1008.
        const qsizetype riff = qsizetype(p[4]) | qsizetype(p[5]) << 8 | qsizetype(p[6]) << 16 | qsizetype(p[7]) << 24;
        return size >= riff + 8;
    }
    return true;
}
