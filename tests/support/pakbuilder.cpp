/*
 * Lays out a package file from a list of entries: a 12-byte header, the entries' data back to
 * back, then the directory. The Add calls only record entries, and the setters record replacement
 * values; Bytes computes the real offsets and lengths and puts a replacement in wherever one was
 * given. Replacements change what the file states, not where things are placed.
 */
#include "tests/support/pakbuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/bytereader.h"
#include "tests/support/testsupport.h"
#include "pak/pakcompress.h"

PakBuilder& PakBuilder::Add(const std::string& name, std::vector<uint8_t> bytes)
{
    Entry e;
    e.name = name;
    // The length must be read before the vector is moved from on the next line.
    e.fileLength = static_cast<uint32_t>(bytes.size());
    e.data = std::move(bytes);
    entries_.push_back(std::move(e));
    return *this;
}

PakBuilder& PakBuilder::AddCompressed(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // The directory gets both sizes: the unpacked one passed here and the stored one, which Bytes
    // takes from the stream.
    return AddStream(name, CompressPakData(bytes), static_cast<uint32_t>(bytes.size()));
}

PakBuilder& PakBuilder::AddStream(const std::string& name, std::vector<uint8_t> stream, uint32_t fileLength)
{
    Entry e;
    e.name = name;
    e.data = std::move(stream);
    e.fileLength = fileLength;
    e.compressed = 1;
    entries_.push_back(std::move(e));
    return *this;
}

PakBuilder& PakBuilder::AddRaw(const std::string& name, uint32_t dataOffset, uint32_t fileLength,
                               uint32_t storedLength, uint32_t compressed)
{
    Entry e;
    e.name = name;
    e.fileLength = fileLength;
    e.compressed = compressed;
    // Setting these optionals stops Bytes from filling in its own values; the empty data adds
    // nothing to the file.
    e.dataOffset = dataOffset;
    e.storedLength = storedLength;
    entries_.push_back(std::move(e));
    return *this;
}

PakBuilder& PakBuilder::Magic(const std::string& fourBytes)
{
    magic_ = fourBytes;
    return *this;
}

PakBuilder& PakBuilder::DirOffset(uint32_t offset)
{
    dirOffset_ = offset;
    return *this;
}

PakBuilder& PakBuilder::DirLength(uint32_t length)
{
    dirLength_ = length;
    return *this;
}

PakBuilder& PakBuilder::DirTail(uint32_t bytes)
{
    dirTail_ = bytes;
    return *this;
}

std::vector<uint8_t> PakBuilder::Bytes() const
{
    // The header is reserved first and its offset and length filled in last, when the directory's
    // place is known.
    std::vector<uint8_t> file(12, 0);
    std::memcpy(file.data(), magic_.data(), std::min<size_t>(4, magic_.size()));
    // An entry is 72 bytes: a 56-byte name and four 32-bit fields. Two entries with a tail of 10
    // make 154.
    std::vector<uint8_t> dir(entries_.size() * 72 + dirTail_, 0);
    for (size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        // Taken before the data is appended, with no alignment: a first entry of 5 bytes lies at
        // 12 and the next at 17.
        uint32_t offset = static_cast<uint32_t>(file.size());
        file.insert(file.end(), e.data.begin(), e.data.end());
        uint8_t* p = dir.data() + k * 72;
        // Longer names are cut; one of 56 bytes or more fills the field and has no terminating
        // zero.
        std::memcpy(p, e.name.data(), std::min<size_t>(56, e.name.size()));
        PutU32(p + 56, e.dataOffset.value_or(offset));
        PutU32(p + 60, e.fileLength);
        PutU32(p + 64, e.storedLength.value_or(static_cast<uint32_t>(e.data.size())));
        PutU32(p + 68, e.compressed);
    }
    uint32_t dirOffset = static_cast<uint32_t>(file.size());
    // The tail gets a non-zero filler, unlike the zero padding of names; with no tail the range is
    // empty.
    std::fill(dir.end() - dirTail_, dir.end(), uint8_t(0xA5));
    file.insert(file.end(), dir.begin(), dir.end());
    PutU32(file.data() + 4, dirOffset_.value_or(dirOffset));
    PutU32(file.data() + 8, dirLength_.value_or(static_cast<uint32_t>(dir.size())));
    return file;
}

void PakBuilder::Write(const std::string& path) const { WriteBytes(path, Bytes()); }
