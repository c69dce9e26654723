/*
 * Encodes raw pixels as JPEG files in memory through libjpeg and finds the frame header in the
 * result. RgbJpeg fills a layout from a colour function, the caller may then change its coding
 * options, and MakeJpeg compresses it. JpegSizeFieldOffset walks the finished bytes, so that a
 * caller can overwrite the stated size.
 */
#include "tests/support/jpegwriter.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace {

// A layout libjpeg refuses is a fault of the test itself; no exception
// may pass through libjpeg's C frames, so the program stops here.
[[noreturn]] void Stop(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "MakeJpeg: %s\n", text);
    std::abort();
}

} // namespace

std::vector<uint8_t> MakeJpeg(const JpegLayout& layout)
{
    // The rows are later handed over as bare pointers, so a short vector would be read past its
    // end. A 16 x 8 RGB picture needs 384 bytes.
    if (layout.pixels.size() != size_t(layout.width) * size_t(layout.height) * size_t(layout.components))
        throw std::runtime_error("MakeJpeg: the pixels do not fill the picture");
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    // The handler must be in place before jpeg_create_compress, which can itself report an error;
    // the default one would exit the process.
    err.error_exit = Stop;
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With a null buffer libjpeg allocates the output itself and enlarges it as needed; it stays
    // ours to free after the compressor is destroyed.
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(layout.width);
    cinfo.image_height = static_cast<JDIMENSION>(layout.height);
    cinfo.input_components = layout.components;
    cinfo.in_color_space = layout.components == 1 ? JCS_GRAYSCALE : layout.components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on the input colour space set above and reset sampling and coding
    // options, so this call stands between the two groups.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, layout.quality, TRUE);
    if (layout.components == 3) {
        // Sampling factors are relative: 2 x 2 for luma against 1 x 1 for chroma halves the chroma
        // both ways.
        const int h = layout.subsampled ? 2 : 1;
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = h;
        for (int c = 1; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    if (layout.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = layout.arithmetic ? TRUE : FALSE;
    cinfo.restart_interval = static_cast<unsigned int>(layout.restartInterval);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = size_t(layout.width) * size_t(layout.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(layout.pixels.data() + cinfo.next_scanline * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The pointer and size are final only once jpeg_finish_compress has flushed the output.
    std::vector<uint8_t> file(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return file;
}

JpegLayout RgbJpeg(int width, int height, const std::function<uint32_t(int x, int y)>& color)
{
    JpegLayout layout;
    layout.width = width;
    layout.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = color(x, y);
            layout.pixels.push_back(static_cast<uint8_t>(c >> 16));
            layout.pixels.push_back(static_cast<uint8_t>(c >> 8));
            layout.pixels.push_back(static_cast<uint8_t>(c));
        }
    return layout;
}

size_t JpegSizeFieldOffset(const std::vector<uint8_t>& file)
{
    // The first two bytes are the start-of-image marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t marker = file[at + 1];
        // The length counts its own two bytes but not the marker, so a segment of length 16 at
        // offset 2 is followed by one at 20. In a frame header the height comes after marker,
        // length and one precision byte, hence the 5 below.
        const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
        // SOF0 to SOF15, but not DHT (C4), JPG (C8) or DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at + 5;
        at += 2 + length;
    }
    return 0;
}
