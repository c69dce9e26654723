#include "fastbmp/jpegfile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/ioerror.h"

namespace {

// A progressive file may split its data into any number of scans; each
// one passes over the whole picture, so a file of many tiny scans costs far
// more than its size. Real encoders write about a dozen.
constexpr int kMostScans = 500;
// What libjpeg may take for its own buffers (a progressive picture keeps
// every coefficient of the largest picture taken: 8192 x 8192 x 3 x 2 bytes).
constexpr long kMostLibraryMemory = 512L << 20;

// Everything the decoder's frames share; plain values only, since libjpeg
// reports errors by longjmp out of them.
struct DecodeState {
    jpeg_error_mgr mgr;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    bool sawEnd;         // the data ran out: libjpeg goes on behind an end marker of its own
    bool beyondEnd;
    bool outOfMemory;
    bool tooLarge;
    char reason[JMSG_LENGTH_MAX];
};

DecodeState* StateOf(j_common_ptr cinfo) { return reinterpret_cast<DecodeState*>(cinfo->err); }

[[noreturn]] void Leave(j_common_ptr cinfo)
{
    std::longjmp(StateOf(cinfo)->jump, 1);
}

// Whatever goes wrong once the data has run out comes of the file's end.
[[noreturn]] void Fail(j_common_ptr cinfo)
{
    DecodeState* state = StateOf(cinfo);
    if (state->sawEnd)
        state->beyondEnd = true;
    else
        (*cinfo->err->format_message)(cinfo, state->reason);
    Leave(cinfo);
}

void ErrorExit(j_common_ptr cinfo)
{
    const int code = cinfo->err->msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) {
        StateOf(cinfo)->outOfMemory = true;
        Leave(cinfo);
    }
    Fail(cinfo);
}

// Warnings: a file whose coded data is corrupt, or ends before the decoder
// has what it needs, is refused rather than shown with grey or smeared
// parts. Reaching the data's end is no fault by itself: the decoder reads
// ahead, and a file that lacks only its end marker has every row. The
// others (extra bytes between markers, an unknown JFIF version) leave the
// picture whole.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;  // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
        StateOf(cinfo)->sawEnd = true;
        break;
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        Fail(cinfo);
    default:
        break;
    }
}

void OutputNothing(j_common_ptr) {}

void WatchScans(j_common_ptr cinfo)
{
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMostScans) {
        std::snprintf(StateOf(cinfo)->reason, JMSG_LENGTH_MAX, "more than %d scans", kMostScans);
        Leave(cinfo);
    }
}

bool GrowPixels(std::vector<uint8_t>* pixels, uint64_t bytes) noexcept
{
    try {
        pixels->resize(static_cast<size_t>(bytes));
        return true;
    } catch (...) {
        return false;
    }
}

// Adobe's writers store CMYK inverted (0 is full ink); the others are rare
// enough that the same reading serves them.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, size_t width)
{
    for (size_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        rgb[0] = static_cast<uint8_t>((cmyk[0] * k + 127) / 255);
        rgb[1] = static_cast<uint8_t>((cmyk[1] * k + 127) / 255);
        rgb[2] = static_cast<uint8_t>((cmyk[2] * k + 127) / 255);
    }
}

// The decode itself, between jpeg_create_decompress and
// jpeg_destroy_decompress. Returns false when libjpeg gave up (the reason
// is in `state`). No object with a destructor lives in this frame.
bool RunDecoder(jpeg_decompress_struct* cinfo, DecodeState* state, std::span<const uint8_t> file,
                std::vector<uint8_t>* pixels, int32_t* width, int32_t* height)
{
    if (setjmp(state->jump))
        return false;
    cinfo->mem->max_memory_to_use = kMostLibraryMemory;
    jpeg_mem_src(cinfo, file.data(), static_cast<unsigned long>(file.size()));
    if (jpeg_read_header(cinfo, FALSE) != JPEG_HEADER_OK) {
        state->beyondEnd = state->sawEnd;
        std::snprintf(state->reason, JMSG_LENGTH_MAX, "no picture, only tables");
        return false;
    }
    *width = static_cast<int32_t>(cinfo->image_width);
    *height = static_cast<int32_t>(cinfo->image_height);
    if (uint64_t(cinfo->image_width) * cinfo->image_height > kMostJpegPixels) {
        state->tooLarge = true;
        return false;
    }
    // A picture of several scans is decoded into libjpeg's buffers of the
    // whole picture before the first row comes out. Huffman coding spends at
    // least one bit on each block's first (DC) value, so a file shorter than
    // that cannot hold its picture: refused before those buffers are made.
    if (jpeg_has_multiple_scans(cinfo) && !cinfo->arith_code) {
        uint64_t blocks = 0;
        for (int c = 0; c < cinfo->num_components; ++c)
            blocks += uint64_t(cinfo->comp_info[c].width_in_blocks) * cinfo->comp_info[c].height_in_blocks;
        if (uint64_t(file.size()) < blocks / 8) {
            state->beyondEnd = true;
            return false;
        }
    }
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(cinfo);
    // A picture of several scans has read them all by now: one whose data
    // ran out before its end marker lacks some of them.
    if (jpeg_has_multiple_scans(cinfo) && state->sawEnd) {
        state->beyondEnd = true;
        return false;
    }
    const uint64_t rowBytes = uint64_t(cinfo->output_width) * 3;
    if (cinfo->output_components != (cmyk ? 4 : 3) || rowBytes != uint64_t(*width) * 3) {
        std::snprintf(state->reason, JMSG_LENGTH_MAX, "unexpected output layout");
        return false;
    }
    // libjpeg's pool: freed with the decoder, whichever way it ends.
    JSAMPARRAY cmykRow = cmyk ? (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                             cinfo->output_width * 4, 1)
                              : nullptr;
    // Row by row, so that memory is used only as far as the data goes: a
    // file that ends early has taken no room for the rows it lacks.
    while (cinfo->output_scanline < cinfo->output_height) {
        const uint64_t y = cinfo->output_scanline;
        if (!GrowPixels(pixels, (y + 1) * rowBytes)) {
            state->outOfMemory = true;
            return false;
        }
        JSAMPROW row = cmyk ? cmykRow[0] : pixels->data() + y * rowBytes;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
            state->beyondEnd = true;
            return false;
        }
        if (cmyk)
            CmykToRgb(cmykRow[0], pixels->data() + y * rowBytes, cinfo->output_width);
    }
    // The rest of the file (up to the end marker) is not needed: every row is in.
    return true;
}

// jpeg_create_decompress and then the decode; false as RunDecoder.
bool CreateAndRun(jpeg_decompress_struct* cinfo, jpeg_progress_mgr* progress, DecodeState* state,
                  std::span<const uint8_t> file, JpegPicture* picture)
{
    if (setjmp(state->jump)) {
        state->outOfMemory = true;  // the decoder could not get its own memory
        return false;
    }
    jpeg_create_decompress(cinfo);
    cinfo->progress = progress;
    return RunDecoder(cinfo, state, file, &picture->rgb, &picture->width, &picture->height);
}

} // namespace

bool IsJpeg(std::span<const uint8_t> file)
{
    return file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF;
}

JpegPicture DecodeJpeg(std::span<const uint8_t> file)
{
    if (!IsJpeg(file))
        throw QorError("Not a JPEG file");
    JpegPicture picture;
    DecodeState state{};
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&state.mgr);
    state.mgr.error_exit = ErrorExit;
    state.mgr.emit_message = EmitMessage;
    state.mgr.output_message = OutputNothing;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = WatchScans;
    const bool decoded = CreateAndRun(&cinfo, &progress, &state, file, &picture);
    jpeg_destroy_decompress(&cinfo);
    if (!decoded) {
        if (state.outOfMemory)
            RaiseOutOfMemory();
        if (state.beyondEnd)
            RaiseReadBeyondEnd();
        if (state.tooLarge)
            throw QorError("Picture too large (" + std::to_string(picture.width) + " x " +
                           std::to_string(picture.height) + " pixels)");
        throw QorError(std::string("Damaged JPEG file (") + state.reason + ")");
    }
    return picture;
}
