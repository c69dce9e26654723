#include "platform/inifile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unordered_set>

#include "platform/fileio.h"
#include "platform/ioerror.h"

namespace {

// Names are looked up many times per file: ASCII case folds through a table.
constexpr std::array<char, 256> kLowerAscii = [] {
    std::array<char, 256> lower{};
    for (int c = 0; c < 256; ++c)
        lower[size_t(c)] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}();

char LowerAscii(char c) { return kLowerAscii[static_cast<unsigned char>(c)]; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)
        return true;  // the usual case: the same spelling
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// Names compare without regard to ASCII case, so they hash that way too.
uint64_t NameHash(std::string_view s, uint64_t h = 1469598103934665603ull)
{
    for (char c : s) {
        h ^= static_cast<uint8_t>(LowerAscii(c));
        h *= 1099511628211ull;
    }
    return h;
}

// A set of the caller's entries, held as their indexes in an open-addressed
// table: FindOrAdd answers the index of an equal entry already held, or
// holds the new one. Sized once for `capacity` entries; the table of a small
// file (most of them) lives inside the object, a larger one takes one
// allocation.
class IndexTable {
public:
    explicit IndexTable(size_t capacity)
    {
        const size_t size = std::bit_ceil(std::max<size_t>(8, capacity * 2));
        if (size > kInline) {
            heap_.resize(size);
            slots_ = heap_.data();
        }
        mask_ = size - 1;
        std::fill_n(slots_, size, kFree);
    }
    IndexTable(const IndexTable&) = delete;
    IndexTable& operator=(const IndexTable&) = delete;

    template <typename Equal>
    uint32_t FindOrAdd(uint64_t hash, uint32_t index, Equal equal)
    {
        for (size_t at = static_cast<size_t>(hash) & mask_;; at = (at + 1) & mask_) {
            if (slots_[at] == kFree) {
                slots_[at] = index;
                return index;
            }
            if (equal(slots_[at]))
                return slots_[at];
        }
    }

private:
    static constexpr uint32_t kFree = 0xFFFFFFFFu;
    static constexpr size_t kInline = 64;
    std::array<uint32_t, kInline> inline_;
    std::vector<uint32_t> heap_;
    uint32_t* slots_ = inline_.data();
    size_t mask_ = 0;
};

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr std::array<bool, 256> kBlank = [] {
    std::array<bool, 256> blank{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        blank[c] = true;
    return blank;
}();

bool IsBlank(char c) { return kBlank[static_cast<unsigned char>(c)]; }

std::string_view Trim(std::string_view s)
{
    const char* first = s.data();
    const char* last = first + s.size();
    while (first != last && IsBlank(*first))
        ++first;
    while (last != first && IsBlank(last[-1]))
        --last;
    return std::string_view(first, static_cast<size_t>(last - first));
}

// Calls visit with each line of the text, without its "\n" or "\r\n".
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end) {
        const void* found = std::memchr(p, '\n', static_cast<size_t>(end - p));
        const char* lineEnd = found ? static_cast<const char*>(found) : end;
        std::string_view raw(p, static_cast<size_t>(lineEnd - p));
        p = found ? lineEnd + 1 : end;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        visit(raw);
    }
}

// The section name of a "[Name]" line (trimmed), up to its first "]".
std::optional<std::string_view> HeaderName(std::string_view line)
{
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    size_t close = line.find(']');
    return Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// A line break inside a name or value would split it into two lines of the file.
std::string OneLine(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path))
{
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT)
        return;  // no file yet: every value takes its default
    InputFile file(path_);
    if (file.Size() > kMaxIniFileSize)
        RaiseIoError(EFBIG);
    std::string text(static_cast<size_t>(file.Size()), '\0');
    file.ReadAt(0, text.data(), text.size());
    existed_ = true;
    IniFile parsed = FromText(text);
    sections_ = std::move(parsed.sections_);
}

IniFile::Line IniFile::Line::KeyLine(std::string_view key, std::string_view value)
{
    Line line;
    line.text.reserve(key.size() + 1 + value.size());
    line.text += key;
    line.text += '=';
    line.text += value;
    line.keyLength = key.size();
    line.isKey = true;
    return line;
}

IniFile IniFile::FromText(std::string_view text)
{
    // Sections and lines are counted first, so that the section list and
    // each section's lines take one allocation each.
    std::vector<uint32_t> counts;  // the lines before the first header, then each section's
    counts.reserve(16);
    counts.push_back(0);
    ForEachLine(text, [&](std::string_view raw) {
        const char* p = raw.data();
        const char* const end = p + raw.size();
        while (p != end && IsBlank(*p))
            ++p;
        if (p != end && *p == '[')
            counts.push_back(0);
        else
            ++counts.back();
    });
    IniFile ini;
    ini.sections_.reserve(counts.size());
    if (counts[0] > 0) {
        ini.sections_.push_back(Section{std::string(), false, {}});
        ini.sections_.back().lines.reserve(counts[0]);
    }
    size_t next = 1;
    ForEachLine(text, [&](std::string_view raw) {
        std::string_view line = Trim(raw);
        if (auto name = HeaderName(line)) {
            ini.sections_.push_back(Section{std::string(*name), true, {}});
            ini.sections_.back().lines.reserve(counts[next++]);
            return;
        }
        size_t eq = line.find('=');
        bool comment = !line.empty() && (line.front() == ';' || line.front() == '#');
        if (!comment && eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty())
            ini.sections_.back().lines.push_back(Line::KeyLine(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))));
        else
            ini.sections_.back().lines.push_back(Line::Other(raw));
    });
    return ini;
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const
{
    for (const auto& s : sections_)
        if (s.hasHeader && SameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name)
{
    return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Line* IniFile::FindKey(std::string_view section, std::string_view key) const
{
    // A section that appears twice is read as one, first occurrence first.
    for (const auto& s : sections_) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (const auto& l : s.lines)
            if (l.isKey && SameName(l.Key(), key))
                return &l;
    }
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const Line* l = FindKey(section, key);
    return l ? std::string(l->Value()) : std::string(def);
}

bool IniFile::ParseInteger(std::string_view text, int32_t& out)
{
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && s.front() == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    uint64_t v = 0;
    for (char c : s) {
        int d = hex ? HexDigit(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
        if (d < 0)
            return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (hex) {
        // Eight hex digits give the full 32-bit pattern ("$FFFFFFFF" is -1).
        int64_t value = static_cast<int32_t>(static_cast<uint32_t>(v));
        if (negative)
            value = -value;
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(value);
        return true;
    }
    int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    const Line* l = FindKey(section, key);
    int32_t value = 0;
    if (l && ParseInteger(l->Value(), value))
        return value;
    return def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const auto& s : sections_)
        if (s.hasHeader && seen.insert(Lower(s.name)).second)
            names.push_back(s.name);
    return names;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const auto& s : sections_) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (const auto& l : s.lines)
            if (l.isKey && seen.insert(Lower(l.Key())).second)
                keys.push_back(std::string(l.Key()));
    }
    return keys;
}

std::vector<IniFile::Value> IniFile::Values() const
{
    // Occurrences of one section (in any case) are gathered under its first
    // spelling, and within them the first line of each key wins. Keys are
    // taken in file order and then put in the order of their sections.
    struct KeyLine {
        uint32_t group;
        const Line* line;
    };
    size_t lineCount = 0;
    for (const auto& s : sections_)
        lineCount += s.lines.size();
    std::vector<const Section*> groups;  // the first occurrence of each section name
    groups.reserve(sections_.size());
    std::vector<KeyLine> keys;
    keys.reserve(lineCount);
    IndexTable groupTable(sections_.size());
    IndexTable keyTable(lineCount);
    for (const auto& s : sections_) {
        if (!s.hasHeader)
            continue;
        const uint32_t group = groupTable.FindOrAdd(NameHash(s.name), static_cast<uint32_t>(groups.size()),
                                                    [&](uint32_t g) { return SameName(groups[g]->name, s.name); });
        if (group == groups.size())
            groups.push_back(&s);
        for (const auto& l : s.lines) {
            if (!l.isKey)
                continue;
            const auto candidate = static_cast<uint32_t>(keys.size());
            const uint32_t found = keyTable.FindOrAdd(NameHash(l.Key(), group), candidate, [&](uint32_t k) {
                return keys[k].group == group && SameName(keys[k].line->Key(), l.Key());
            });
            if (found == candidate)
                keys.push_back(KeyLine{group, &l});
        }
    }
    // A counting sort by group keeps the file order within each group.
    std::vector<uint32_t> start(groups.size() + 1, 0);
    for (const KeyLine& k : keys)
        ++start[k.group + 1];
    for (size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    std::vector<Value> values(keys.size());
    for (const KeyLine& k : keys)
        values[start[k.group]++] = Value{groups[k.group]->name, std::string(k.line->Key()), std::string(k.line->Value())};
    return values;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    for (auto& s : sections_) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (auto& l : s.lines) {
            if (l.isKey && SameName(l.Key(), key)) {
                l = Line::KeyLine(OneLine(key), OneLine(value));
                return;
            }
        }
    }
    Line line = Line::KeyLine(OneLine(key), OneLine(value));

    Section* target = FindSection(section);
    if (!target) {
        AppendSection(OneLine(section));
        sections_.back().lines.push_back(std::move(line));
        return;
    }
    // A new key goes after the section's last key, before any blank lines
    // that separate it from the next section.
    auto& lines = target->lines;
    size_t at = lines.size();
    while (at > 0 && !lines[at - 1].isKey && Trim(lines[at - 1].text).empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::AddMissingValues(const std::vector<Value>& values)
{
    // Where each section name writes (its first occurrence), and every
    // section-and-key pair already held. Held keys are kept in one buffer
    // of their own, as the lines they come from move when lines are added.
    constexpr uint32_t kNoPlace = 0xFFFFFFFFu;
    struct Held {
        std::string_view section, key;
    };
    size_t lineCount = values.size();
    size_t keyBytes = 0;
    for (const auto& s : sections_) {
        lineCount += s.lines.size();
        for (const auto& l : s.lines)
            keyBytes += l.keyLength;
    }
    for (const Value& v : values)
        keyBytes += v.key.size();
    std::string keyStore;
    keyStore.reserve(keyBytes);
    // The section names that `held` points into must not move as sections
    // are added.
    sections_.reserve(sections_.size() + values.size());
    IndexTable targetTable(sections_.size() + values.size());
    IndexTable heldTable(lineCount);
    std::vector<Held> held;
    held.reserve(lineCount);
    auto pairHash = [](std::string_view section, std::string_view key) { return NameHash(key, NameHash(section) + 1); };
    auto hold = [&](std::string_view section, std::string_view key) {
        const auto candidate = static_cast<uint32_t>(held.size());
        const uint32_t found = heldTable.FindOrAdd(pairHash(section, key), candidate, [&](uint32_t h) {
            return SameName(held[h].section, section) && SameName(held[h].key, key);
        });
        if (found != candidate)
            return false;
        const size_t at = keyStore.size();
        keyStore.append(key);
        held.push_back(Held{section, std::string_view(keyStore).substr(at)});
        return true;
    };
    auto target = [&](std::string_view name, uint32_t candidate) {
        return targetTable.FindOrAdd(NameHash(name), candidate,
                                     [&](uint32_t i) { return SameName(sections_[i].name, name); });
    };
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (!sections_[i].hasHeader)
            continue;
        target(sections_[i].name, static_cast<uint32_t>(i));
        for (const auto& l : sections_[i].lines)
            if (l.isKey)
                hold(sections_[i].name, l.Key());
    }
    std::vector<uint32_t> insertAt(sections_.capacity(), kNoPlace);
    // Names with a line break are written with spaces; only those need a copy.
    auto oneLine = [](const std::string& s, std::string& copy) -> std::string_view {
        if (s.find_first_of("\r\n") == std::string::npos)
            return s;
        copy = OneLine(s);
        return copy;
    };
    std::string sectionCopy, keyCopy;
    // Names that are written as they are go first: a name with a line break
    // written with a space must not take the place of a key that really has
    // that name.
    auto hasBreak = [](const Value& v) { return v.section.find_first_of("\r\n") != std::string::npos || v.key.find_first_of("\r\n") != std::string::npos; };
    std::vector<const Value*> order;
    order.reserve(values.size());
    for (const Value& v : values)
        if (!hasBreak(v))
            order.push_back(&v);
    for (const Value& v : values)
        if (hasBreak(v))
            order.push_back(&v);
    for (const Value* pv : order) {
        const Value& v = *pv;
        const std::string_view section = oneLine(v.section, sectionCopy);
        const std::string_view key = oneLine(v.key, keyCopy);
        const auto next = static_cast<uint32_t>(sections_.size());
        const uint32_t index = target(section, next);
        if (index == next) {
            AppendSection(std::string(section));
        }
        Section& s = sections_[index];
        if (!hold(s.name, key))
            continue;
        Line line = Line::KeyLine(key, OneLine(v.value));
        // After the section's last key, before the blank lines that end it;
        // each new key of the section goes one line further.
        auto& lines = s.lines;
        if (insertAt[index] == kNoPlace) {
            size_t at = lines.size();
            while (at > 0 && !lines[at - 1].isKey && Trim(lines[at - 1].text).empty())
                --at;
            insertAt[index] = static_cast<uint32_t>(at);
        }
        lines.insert(lines.begin() + insertAt[index]++, std::move(line));
    }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Text() const
{
    size_t size = 0;
    for (const auto& s : sections_) {
        size += s.name.size() + 3;
        for (const auto& l : s.lines)
            size += l.text.size() + 1;
    }
    std::string out;
    out.reserve(size);
    for (const auto& s : sections_) {
        if (s.hasHeader) {
            out += '[';
            out += s.name;
            out += "]\n";
        }
        for (const auto& l : s.lines) {
            out += l.text;
            out += '\n';
        }
    }
    return out;
}

void IniFile::Save() const
{
    std::string text = Text();
    WriteFileAtomic(path_, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void IniFile::AppendSection(std::string name)
{
    // Sections are kept apart by one blank line.
    if (!sections_.empty()) {
        auto& last = sections_.back();
        const bool endsBlank = !last.lines.empty() && !last.lines.back().isKey && Trim(last.lines.back().text).empty();
        if (!endsBlank && (last.hasHeader || !last.lines.empty()))
            last.lines.push_back(Line{});
    }
    sections_.push_back(Section{std::move(name), true, {}});
}
