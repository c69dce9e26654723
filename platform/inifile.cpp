#include "platform/inifile.h"

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/fileio.h"
#include "platform/ioerror.h"

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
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

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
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

IniFile IniFile::FromText(std::string_view text)
{
    IniFile ini;
    auto current = [&ini]() -> Section& {
        if (ini.sections_.empty())
            ini.sections_.push_back(Section{std::string(), false, {}});
        return ini.sections_.back();
    };
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        std::string_view line = Trim(raw);
        if (!line.empty() && line.front() == '[') {
            size_t close = line.find(']');
            std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            ini.sections_.push_back(Section{std::string(Trim(name)), true, {}});
            continue;
        }
        Line l;
        size_t eq = line.find('=');
        bool comment = !line.empty() && (line.front() == ';' || line.front() == '#');
        if (!comment && eq != std::string_view::npos && !Trim(line.substr(0, eq)).empty()) {
            l.kind = Line::kKey;
            l.key = std::string(Trim(line.substr(0, eq)));
            l.value = std::string(Trim(line.substr(eq + 1)));
        } else {
            l.raw = std::string(raw);
        }
        current().lines.push_back(std::move(l));
    }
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
            if (l.kind == Line::kKey && SameName(l.key, key))
                return &l;
    }
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const Line* l = FindKey(section, key);
    return l ? l->value : std::string(def);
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
    if (l && ParseInteger(l->value, value))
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
            if (l.kind == Line::kKey && seen.insert(Lower(l.key)).second)
                keys.push_back(l.key);
    }
    return keys;
}

std::vector<IniFile::Value> IniFile::Values() const
{
    // Occurrences of one section (in any case) are gathered under its first
    // spelling, and within them the first line of each key wins.
    struct Gathered {
        std::string name;
        std::vector<const Line*> lines;
        std::unordered_set<std::string> keys;
    };
    std::vector<Gathered> gathered;
    std::unordered_map<std::string, size_t> bySection;
    for (const auto& s : sections_) {
        if (!s.hasHeader)
            continue;
        auto [at, added] = bySection.try_emplace(Lower(s.name), gathered.size());
        if (added)
            gathered.push_back(Gathered{s.name, {}, {}});
        Gathered& g = gathered[at->second];
        for (const auto& l : s.lines)
            if (l.kind == Line::kKey && g.keys.insert(Lower(l.key)).second)
                g.lines.push_back(&l);
    }
    std::vector<Value> values;
    for (const auto& g : gathered)
        for (const Line* l : g.lines)
            values.push_back(Value{g.name, l->key, l->value});
    return values;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    for (auto& s : sections_) {
        if (!s.hasHeader || !SameName(s.name, section))
            continue;
        for (auto& l : s.lines) {
            if (l.kind == Line::kKey && SameName(l.key, key)) {
                l.key = OneLine(key);
                l.value = OneLine(value);
                return;
            }
        }
    }
    Line line;
    line.kind = Line::kKey;
    line.key = OneLine(key);
    line.value = OneLine(value);

    Section* target = FindSection(section);
    if (!target) {
        // Sections are kept apart by one blank line.
        if (!sections_.empty()) {
            auto& last = sections_.back();
            bool endsBlank = !last.lines.empty() && last.lines.back().kind == Line::kOther &&
                             Trim(last.lines.back().raw).empty();
            if (!endsBlank && (last.hasHeader || !last.lines.empty()))
                last.lines.push_back(Line{});
        }
        sections_.push_back(Section{OneLine(section), true, {}});
        sections_.back().lines.push_back(std::move(line));
        return;
    }
    // A new key goes after the section's last key, before any blank lines
    // that separate it from the next section.
    auto& lines = target->lines;
    size_t at = lines.size();
    while (at > 0 && lines[at - 1].kind == Line::kOther && Trim(lines[at - 1].raw).empty())
        --at;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void IniFile::AddMissingValues(const std::vector<Value>& values)
{
    // Where each section name writes (its first occurrence), and every
    // section-and-key pair already held; names never hold a line break, so
    // one joins the two.
    std::unordered_map<std::string, size_t> target;
    std::unordered_map<size_t, size_t> insertAt;
    std::unordered_set<std::string> held;
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (!sections_[i].hasHeader)
            continue;
        const std::string name = Lower(sections_[i].name);
        target.try_emplace(name, i);
        for (const auto& l : sections_[i].lines)
            if (l.kind == Line::kKey)
                held.insert(name + '\n' + Lower(l.key));
    }
    for (const Value& v : values) {
        Line line;
        line.kind = Line::kKey;
        line.key = OneLine(v.key);
        line.value = OneLine(v.value);
        const std::string name = Lower(OneLine(v.section));
        if (!held.insert(name + '\n' + Lower(line.key)).second)
            continue;
        auto found = target.find(name);
        if (found == target.end()) {
            if (!sections_.empty()) {
                auto& last = sections_.back();
                bool endsBlank = !last.lines.empty() && last.lines.back().kind == Line::kOther &&
                                 Trim(last.lines.back().raw).empty();
                if (!endsBlank && (last.hasHeader || !last.lines.empty()))
                    last.lines.push_back(Line{});
            }
            target.emplace(name, sections_.size());
            sections_.push_back(Section{OneLine(v.section), true, {}});
            sections_.back().lines.push_back(std::move(line));
            continue;
        }
        // After the section's last key, before the blank lines that end it;
        // each new key of the section goes one line further.
        auto& lines = sections_[found->second].lines;
        auto [at, first] = insertAt.try_emplace(found->second, lines.size());
        if (first)
            while (at->second > 0 && lines[at->second - 1].kind == Line::kOther && Trim(lines[at->second - 1].raw).empty())
                --at->second;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at->second), std::move(line));
        ++at->second;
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
    std::string out;
    for (const auto& s : sections_) {
        if (s.hasHeader)
            out += "[" + s.name + "]\n";
        for (const auto& l : s.lines) {
            if (l.kind == Line::kKey)
                out += l.key + "=" + l.value + "\n";
            else
                out += l.raw + "\n";
        }
    }
    return out;
}

void IniFile::Save() const
{
    std::string text = Text();
    WriteFileAtomic(path_, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}
