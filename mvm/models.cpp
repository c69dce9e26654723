/*
 * Reads an MVM model from a file or from bytes in memory into a TModel, and decodes single records
 * back out of its raw sections. LoadModel and LoadModelFromBytes both empty the record first, wrap
 * their input in a ModelSource and hand it to LoadFromSource, which reads the header, checks the
 * version and fetches each section after a range check. The sections stay as file bytes, so the
 * accessors at the end work out an offset and decode on demand. Every load or free takes a new
 * serial, by which users of the record can tell that its contents changed. FormatGeneral turns
 * numbers into text and serves the header report here.
 */
#include "mvm/models.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bytereader.h"
#include "platform/fileio.h"
#include "platform/ioerror.h"
#include "platform/logmessage.h"
#include "platform/notify.h"

// Counts up before returning, so the first serial is 1 and 0 stays free for "never cached".
uint64_t NewModelSerial()
{
    static uint64_t last = 0;
    return ++last;
}

namespace {

// Magic 4 bytes, version 4, origin 3 x 4 and fifteen int32 fields: 4 + 4 + 12 + 60 = 80.
constexpr uint64_t kHeaderSize = 80;

// Where the loader reads its sections from: an open file or bytes in memory.
// Callers check every range against Size() before reading.
class ModelSource {
public:
    virtual ~ModelSource() = default;
    virtual uint64_t Size() const = 0;
    virtual void ReadAt(uint64_t offset, void* dst, uint64_t count) = 0;
};

class MemorySource : public ModelSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(uint64_t offset, void* dst, uint64_t count) override
    {
        // The offset is tested first so that the subtraction cannot wrap, and nothing is added
        // that could overflow: with 100 bytes, offset 90 and count 20, 20 > 10 raises.
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            RaiseReadBeyondEnd();
        // An empty span or vector may have a null data pointer, which memcpy does not accept even
        // for 0 bytes.
        if (count)
            std::memcpy(dst, bytes_.data() + offset, static_cast<size_t>(count));
    }

private:
    // A view only: the caller's bytes must stay alive and unmoved as long as this source is used.
    std::span<const uint8_t> bytes_;
};

// Each section is one block read of the file; a file that shrank since it
// was opened gives "Read beyond end of file".
class FileSource : public ModelSource {
public:
    explicit FileSource(const std::string& path) : file_(path) {}
    uint64_t Size() const override { return file_.Size(); }
    void ReadAt(uint64_t offset, void* dst, uint64_t count) override { file_.ReadAt(offset, dst, count); }

private:
    InputFile file_;
};

TModelHeader ReadHeader(ModelSource& source)
{
    uint8_t raw[kHeaderSize];
    if (source.Size() < kHeaderSize)
        RaiseReadBeyondEnd();
    source.ReadAt(0, raw, kHeaderSize);

    ByteReader r(raw);
    TModelHeader h;
    r.Read(h.magic, sizeof h.magic);
    h.version = r.I32();
    for (float& f : h.origin)
        f = r.F32();
    // The reader moves forward 4 bytes per call, so this list must keep the file's field order;
    // swapping two entries would silently swap their values.
    for (int32_t* field : {&h.frameSize, &h.numSkins, &h.numVertices, &h.numTexCoords, &h.numTriangles,
                           &h.numGlCommands, &h.numFrames, &h.numSurfaces, &h.offsetSkins, &h.offsetTexCos,
                           &h.offsetTriangles, &h.offsetFrames, &h.offsetGlCommands, &h.offsetSurfaces,
                           &h.offsetEnd})
        *field = r.I32();
    return h;
}

// The byte size of a section of `count` entries of `entrySize` bytes at
// `offset`, checked against the file before anything is allocated. Negative
// counts, sizes past 32 bits and ranges outside the file cannot be read.
// An empty section reads nothing, so its offset does not matter.
uint64_t CheckedSectionSize(const ModelSource& source, int32_t count, int32_t entrySize, int32_t offset)
{
    if (count < 0 || entrySize < 0)
        RaiseReadBeyondEnd();
    // Widened before multiplying: two non-negative int32 values give less than 2^62, so the
    // product cannot overflow.
    uint64_t size = static_cast<uint64_t>(count) * static_cast<uint64_t>(entrySize);
    if (size == 0)
        return 0;
    // The order of the tests matters: the offset is known to be non-negative before it is cast,
    // and within the file before it is subtracted. In a file of 1000 bytes, 3 entries of 40 at
    // offset 900 need 120 bytes where 100 remain, so they raise.
    if (size > static_cast<uint64_t>(INT32_MAX) || offset < 0 || static_cast<uint64_t>(offset) > source.Size() ||
        size > source.Size() - static_cast<uint64_t>(offset))
        RaiseReadBeyondEnd();
    return size;
}

std::vector<uint8_t> ReadSection(ModelSource& source, int32_t count, int32_t entrySize, int32_t offset)
{
    uint64_t size = CheckedSectionSize(source, count, entrySize, offset);
    auto bytes = AllocateOrRaise<uint8_t>(size);
    source.ReadAt(static_cast<uint64_t>(offset), bytes.data(), size);
    return bytes;
}

// numGlCommands words plus one zero word, so that the walk always meets an
// end of sequence even when the file's own list has none.
std::vector<int32_t> ReadGlCommands(ModelSource& source, int32_t count, int32_t offset)
{
    uint64_t size = CheckedSectionSize(source, count, 4, offset);
    auto words = AllocateOrRaise<int32_t>(size / 4 + 1);
    source.ReadAt(static_cast<uint64_t>(offset), words.data(), size);
    // The file is little-endian, so a big-endian machine swaps each word after the block read:
    // 0x01020304 becomes 0x04030201.
    if constexpr (std::endian::native != std::endian::little) {
        for (auto& w : words) {
            auto u = static_cast<uint32_t>(w);
            w = static_cast<int32_t>(u >> 24 | (u >> 8 & 0xFF00u) | (u << 8 & 0xFF0000u) | u << 24);
        }
    }
    // The file's words fill the places before this one. Since it is there even for a count of 0,
    // glCommands is never empty after a successful load, which is what HasModel() relies on.
    words.back() = 0;
    return words;
}

// Expects a record already emptied by FreeModel: on a wrong version or a raised error it returns
// without touching `model`, so what the caller passed in is what remains.
void LoadFromSource(TModel& model, ModelSource& source)
{
    const TModelHeader h = ReadHeader(source);
    if (h.version != 1 && h.version != 2) {
        NotifyError("Wrong model version: " + std::to_string(h.version));
        return;
    }
    if (h.version == 2)
        LogMessage("-==Warning version 2 model==-");

    // Sections go into a record of their own and reach `model` only when all
    // of them have been read: a failure leaves nothing half-loaded.
    TModel loaded;
    loaded.glCommands = ReadGlCommands(source, h.numGlCommands, h.offsetGlCommands);
    loaded.frames = ReadSection(source, h.numFrames, h.frameSize, h.offsetFrames);
    loaded.triangles = ReadSection(source, h.numTriangles, kTriangleSize, h.offsetTriangles);
    loaded.texCoords = ReadSection(source, h.numTexCoords, kTexCoordSize, h.offsetTexCos);
    // Logged once the four sections above have been read, so an error in one of them comes without
    // a header report, while one in the skins comes after it.
    LogModelHeader(h);
    loaded.skins = ReadSection(source, h.numSkins, kSkinNameSize, h.offsetSkins);

    // From here on nothing can fail: the vectors are moved and the rest are plain numbers. Each
    // count now matches its section's size, because the size was computed from that count.
    model.skins = std::move(loaded.skins);
    model.frames = std::move(loaded.frames);
    model.glCommands = std::move(loaded.glCommands);
    model.texCoords = std::move(loaded.texCoords);
    model.triangles = std::move(loaded.triangles);
    model.frameSize = h.frameSize;
    model.numSkins = h.numSkins;
    model.numGlCommands = h.numGlCommands;
    model.numFrames = h.numFrames;
    model.numTexCoords = h.numTexCoords;
    model.numTriangles = h.numTriangles;
    model.version = h.version;
    model.serial = NewModelSerial();
}

// Bytes up to the first NUL, at most `size` of them.
std::string FixedString(const uint8_t* p, size_t size)
{
    size_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

} // namespace

// The existence test must come before FreeModel, or a missing file would cost the user the model
// on show. Past that test the old model is gone, whatever happens to the read.
void LoadModel(TModel& model, const std::string& path)
{
    if (!FileExists(path))
        return;
    FreeModel(model);
    FileSource source(path);
    LoadFromSource(model, source);
}

// `bytes` must not point into the sections of `model` itself, as these are emptied before the
// read.
void LoadModelFromBytes(TModel& model, std::span<const uint8_t> bytes)
{
    FreeModel(model);
    MemorySource source(bytes);
    LoadFromSource(model, source);
}

// Checks only that 80 bytes are there; the version, counts and offsets come back as found and may
// be out of range.
TModelHeader ReadModelHeader(std::span<const uint8_t> bytes)
{
    MemorySource source(bytes);
    return ReadHeader(source);
}

// Emptying glCommands is what makes HasModel() false. skinTextures and version keep their values,
// so test HasModel() rather than the version.
void FreeModel(TModel& model)
{
    model.frames = {};
    model.glCommands = {};
    model.texCoords = {};
    model.triangles = {};
    model.skins = {};
    model.frameSize = 0;
    model.numSkins = 0;
    model.numTexCoords = 0;
    model.numTriangles = 0;
    model.numGlCommands = 0;
    model.numFrames = 0;
    model.serial = NewModelSerial();
}

void LogModelHeader(const TModelHeader& h)
{
    auto dec = [](int32_t v) { return std::to_string(v); };
    // The magic has no terminating NUL, so its length must be given.
    LogMessage("magic: " + FixedString(reinterpret_cast<const uint8_t*>(h.magic), sizeof h.magic));
    LogMessage("version: " + dec(h.version));
    LogMessage("origin: " + FormatGeneral(h.origin[0]) + FormatGeneral(h.origin[1]) + FormatGeneral(h.origin[2]));
    LogMessage("frameSize: " + dec(h.frameSize));
    LogMessage("numSkins: " + dec(h.numSkins));
    LogMessage("numVertices: " + dec(h.numVertices));
    LogMessage("numTexCoords: " + dec(h.numTexCoords));
    LogMessage("numTriangles: " + dec(h.numTriangles));
    LogMessage("numGlCommands: " + dec(h.numGlCommands));
    LogMessage("numFrames: " + dec(h.numFrames));
    LogMessage("numSurfaces: " + dec(h.numSurfaces));
    LogMessage("offsetSkins: " + dec(h.offsetSkins));
    LogMessage("offsetTexCos: " + dec(h.offsetTexCos));
    LogMessage("offsetTriangles: " + dec(h.offsetTriangles));
    LogMessage("offsetFrames: " + dec(h.offsetFrames));
    LogMessage("offsetGlCommands: " + dec(h.offsetGlCommands));
    LogMessage("offsetSurfaces: " + dec(h.offsetSurfaces));
    LogMessage("offsetEnd: " + dec(h.offsetEnd));
}

std::string SkinName(const TModel& model, int index)
{
    if (index < 0 || index >= model.numSkins)
        return {};
    // Name 2 takes bytes 128 to 191, so the section must hold at least 192; the test on the
    // section guards records whose count and bytes disagree.
    uint64_t at = static_cast<uint64_t>(index) * kSkinNameSize;
    if (at + kSkinNameSize > model.skins.size())
        return {};
    return FixedString(model.skins.data() + at, kSkinNameSize);
}

std::string FrameName(const TModel& model, int index)
{
    // A frameSize below 40 has no room for the frame header; this also turns away zero and
    // negative sizes before the cast below.
    if (index < 0 || index >= model.numFrames || model.frameSize < kFrameHeaderSize)
        return {};
    uint64_t at = static_cast<uint64_t>(index) * static_cast<uint64_t>(model.frameSize);
    if (at + static_cast<uint64_t>(model.frameSize) > model.frames.size())
        return {};
    // The name follows scale and translate, six floats of 4 bytes: with a frameSize of 1000, frame
    // 3 starts at 3000 and its name at 3024.
    return FixedString(model.frames.data() + at + 24, kFrameNameSize);
}

std::string FormatGeneral(double value, char decimalSeparator)
{
    if (decimalSeparator == 0) {
        const lconv* lc = std::localeconv();
        decimalSeparator = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
    }
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Also catches -0, which would otherwise reach the digit code.
    if (value == 0)
        return "0";

    // Round to 15 significant digits first; the choice between fixed and
    // exponent notation is made on the rounded value.
    char buf[64];
    // One digit before the point and 14 after make 15. 1234.5 prints as 1.23450000000000e+03,
    // giving digits "12345" and exponent 3; 999999999999999.9 rounds up to exponent 15 and so
    // comes out as "1E15".
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;  // skips the C library's decimal point, whatever the locale makes it
    // Going through an integer drops the plus sign and the padding zeros: "e-06" gives -6, later
    // written as "E-6".
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = value < 0 ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            // Digits before the point. For 1200, digits "12" are padded with two zeros to reach 4;
            // for 1234.5, "12345" is cut after 4 into "1234" and "5".
            size_t whole = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits + std::string(whole - digits.size(), '0');
            } else {
                out += digits.substr(0, whole);
                out += decimalSeparator;
                out += digits.substr(whole);
            }
        } else {
            out += '0';
            out += decimalSeparator;
            // Exponent -3 needs two zeros after the point: 0.00123 has digits "123" and gives
            // "0.00123".
            out += std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += decimalSeparator;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return out;
}

namespace {

// Joins two little-endian bytes and reads them as signed: FF FF gives -1. There is no range test,
// so the caller must ensure that at + 1 lies inside the section.
int16_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<int16_t>(uint16_t(bytes[at]) | uint16_t(bytes[at + 1]) << 8);
}

} // namespace

// Cuts the count both ways: a negative one gives 0, and a count of 10 over 100 bytes gives 6, the
// whole 16-byte records that fit.
int64_t TriangleCount(const TModel& model)
{
    return std::clamp<int64_t>(model.numTriangles, 0, static_cast<int64_t>(model.triangles.size() / kTriangleSize));
}

int64_t TexCoordCount(const TModel& model)
{
    return std::clamp<int64_t>(model.numTexCoords, 0, static_cast<int64_t>(model.texCoords.size() / kTexCoordSize));
}

// Words 5, 6 and 7 lie at bytes 10, 12 and 14: triangle 2 starts at byte 32 and its indices at 42,
// 44 and 46. These come back unchecked and may be negative or beyond TexCoordCount().
ModelTriangle TriangleAt(const TModel& model, int64_t index)
{
    const size_t at = static_cast<size_t>(index) * kTriangleSize;
    return {WordAt(model.triangles, at),
            {WordAt(model.triangles, at + 10), WordAt(model.triangles, at + 12), WordAt(model.triangles, at + 14)}};
}

// Record 3 takes bytes 12 to 15, s first; as with triangles, the index is not checked here.
ModelTexCoord TexCoordAt(const TModel& model, int64_t index)
{
    const size_t at = static_cast<size_t>(index) * kTexCoordSize;
    return {WordAt(model.texCoords, at), WordAt(model.texCoords, at + 2)};
}
