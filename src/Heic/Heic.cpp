/*
 * Reads and writes HEIC images through libheif, with QByteArray and QImage on the outside. Each
 * reading call parses the bytes anew through open(), so nothing is kept between calls, and picks a
 * picture by its place among the top-level images. Sizes are checked twice in decode(), once as
 * declared and once as decoded, to keep a small file from claiming huge amounts of memory.
 * Failures come back as empty values, never as exceptions or messages.
 */
#include "Heic/Heic.h"

#include "Platform/Images.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// These deleters let every early return below release what libheif has handed out so far;
// unique_ptr does not call them on null.
struct ContextFree {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
struct EncoderFree {
    void operator()(heif_encoder *e) const { heif_encoder_release(e); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;
using Encoder = std::unique_ptr<heif_encoder, EncoderFree>;

// Whether an image of this size fits the same ceiling as Qt's own readers,
// 4 bytes a pixel.
bool fitsBudget(qint64 w, qint64 h)
{
    // For example, 8000 by 6000 needs 192,000,000 bytes, about 183 MB, and passes only if the
    // limit is at least 184. Zero or negative sides fail first.
    return w >= 1 && h >= 1 && w * h * 4 <= qint64(Images::allocationLimitMB) * 1024 * 1024;
}

Context open(const QByteArray &data)
{
    if (!Heic::recognises(data))
        return {};
    Context ctx(heif_context_alloc());
    if (!ctx)
        return {};
    // libheif refuses, while parsing, any image declared wider or taller.
    heif_context_set_maximum_image_size_limit(ctx.get(), Heic::maximumSide);
    // Copies the bytes, so the context never outlives what it reads.
    const heif_error err = heif_context_read_from_memory(ctx.get(), data.constData(), size_t(data.size()), nullptr);
    if (err.code != heif_error_Ok)
        return {};
    return ctx;
}

QList<heif_item_id> topLevelIDs(heif_context *ctx)
{
    const int count = heif_context_get_number_of_top_level_images(ctx);
    // Sized before the call, because libheif writes into memory the caller provides, up to count
    // entries.
    QList<heif_item_id> ids(qMax(count, 0));
    if (count > 0)
        heif_context_get_list_of_top_level_image_IDs(ctx, ids.data(), count);
    return ids;
}

// The index-th top-level image, or none.
Handle imageHandle(heif_context *ctx, int index)
{
    const QList<heif_item_id> ids = topLevelIDs(ctx);
    if (index < 0 || index >= ids.size())
        return {};
    // Wrapped in a Handle only on success; after an error there is nothing to release.
    heif_image_handle *raw = nullptr;
    if (heif_context_get_image_handle(ctx, ids[index], &raw).code != heif_error_Ok)
        return {};
    return Handle(raw);
}

} // namespace

namespace Heic {

bool recognises(const QByteArray &data)
{
    // Twelve bytes cover the size, the "ftyp" tag and the major brand at the head of the file,
    // which the check needs.
    if (data.size() < 12)
        return false;
    // Accepts only files libheif says it supports, not those it merely recognises. The length
    // parameter is an int, so larger data is clamped; the answer lies in the first bytes anyway.
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(data.constData()), int(qMin<qsizetype>(data.size(), INT_MAX)))
        == heif_filetype_yes_supported;
}

QList<QSize> frameSizes(const QByteArray &data)
{
    QList<QSize> sizes;
    Context ctx = open(data);
    if (!ctx)
        return sizes;
    for (heif_item_id id : topLevelIDs(ctx.get())) {
        heif_image_handle *raw = nullptr;
        if (heif_context_get_image_handle(ctx.get(), id, &raw).code != heif_error_Ok) {
            // An unreadable picture still takes a place, as an invalid size, so that positions in
            // this list match the index that hasAlpha() and decode() take.
            sizes.append(QSize());
            continue;
        }
        Handle handle(raw);
        sizes.append(QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())));
    }
    return sizes;
}

bool hasAlpha(const QByteArray &data, int index)
{
    Context ctx = open(data);
    // Answers from the file's structure alone; no pixels are decoded.
    const Handle handle = ctx ? imageHandle(ctx.get(), index) : Handle();
    return handle && heif_image_handle_has_alpha_channel(handle.get());
}

QImage decode(const QByteArray &data, int index)
{
    Context ctx = open(data);
    if (!ctx)
        return {};
    const Handle handle = imageHandle(ctx.get(), index);
    if (!handle)
        return {};
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    // Turns away an oversized picture before any decoding work is spent on it.
    if (!fitsBudget(w, h))
        return {};
    // What the file declares need not be what decodes: a grid composes its
    // tiles on a canvas of its own size, and a coded picture has the size
    // its stream gives. libheif refuses, before decoding, a canvas or coded
    // picture beyond this limit; a coded picture is padded to whole coding
    // blocks of up to 64 pixels. The decoded picture is checked below,
    // before anything is copied.
    const int declaredSide = std::max({w, h, heif_image_handle_get_ispe_width(handle.get()),
                                       heif_image_handle_get_ispe_height(handle.get())});
    // Replaces the general limit that open() set with one fitted to this picture. With a largest
    // side of 1000 the limit is 1064; padding to 64-pixel blocks gives 1024, which still passes.
    heif_context_set_maximum_image_size_limit(ctx.get(), declaredSide + 64);

    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return {};
    Image image(rawImage);
    int stride = 0;
    // The plane points into image and is valid only while image lives, hence the copy into a
    // QImage of its own.
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!plane || width > declaredSide || height > declaredSide || !fitsBudget(width, height))
        return {};
    QImage out(width, height, QImage::Format_RGBA8888);
    if (out.isNull())
        return {};
    // Copied row by row because libheif may pad its rows: 1001 pixels take 4004 bytes, but the
    // stride may be larger.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * 4);
    return out;
}

QByteArray encode(const QImage &source, int quality)
{
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    // Brings any source format to one of two byte layouts that match libheif's interleaved ones,
    // so rows can be copied unchanged. Without alpha the fourth channel is left out.
    const QImage pixels = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const heif_chroma chroma = alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    // The bytes of real pixels, not QImage's bytesPerLine(), which rounds up to four: an RGB row 5
    // pixels wide has 15 bytes of pixels in a 16-byte line.
    const size_t rowBytes = size_t(pixels.width()) * (alpha ? 4 : 3);
    Context ctx(heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    // Also fails when libheif has no HEVC encoder available, so an empty result need not mean a
    // bad image.
    if (!ctx || heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok)
        return {};
    Encoder encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), quality);

    heif_image *rawImage = nullptr;
    if (heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB, chroma, &rawImage).code
        != heif_error_Ok)
        return {};
    Image image(rawImage);
    // Allocates the pixel memory, 8 bits a channel; heif_image_create() alone gives the image no
    // plane to write to.
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, pixels.width(), pixels.height(), 8).code != heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), rowBytes);

    // The encoded picture becomes part of the context, which is written out below. The null
    // arguments mean default options and no handle wanted back.
    if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code != heif_error_Ok)
        return {};
    QByteArray out;
    heif_writer writer;
    writer.writer_api_version = 1;
    // libheif takes a plain C function pointer, so the lambda cannot capture; the output array
    // arrives through userdata instead. Appending keeps the result right even if the bytes come in
    // several pieces.
    writer.write = [](heif_context *, const void *bytes, size_t size, void *userdata) {
        static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(bytes), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
    };
    if (heif_context_write(ctx.get(), &writer, &out).code != heif_error_Ok)
        return {};
    return out;
}

}
