// A small INI file reader and writer: "[Section]" headers and "key=value"
// lines. Section and key names match without regard to (ASCII) case.
// Writing keeps every line it does not touch (comments, unknown sections and
// keys), replaces a known key's line in place and appends a new key at the
// end of its section, so the file keeps the order in which keys were first
// written. Save() writes the whole text atomically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A settings file of ours is a few hundred bytes; one larger than this is
// not read at all, since every line costs a record of its own in memory.
inline constexpr uint64_t kMaxIniFileSize = 64u << 10;

class IniFile {
public:
    IniFile() = default;
    // Reads `path`; a missing file gives an empty INI (Exists() false).
    // A file larger than kMaxIniFileSize raises the I/O error of EFBIG
    // before anything is read; other failures raise their I/O error.
    explicit IniFile(std::string path);

    // Parses INI text (lines end with "\n" or "\r\n").
    static IniFile FromText(std::string_view text);

    const std::string& Path() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    bool Existed() const { return existed_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, or hexadecimal after "0x" / "$" (an optional sign first);
    // a missing, malformed or out-of-range value gives `def`.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // Read as an integer: any value but 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    // Section names in file order, and the key names of one section.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Every value as ReadString finds it, in the order of Sections() and
    // Keys(), in one pass over the file however many keys it holds.
    struct Value {
        std::string section, key, value;
    };
    std::vector<Value> Values() const;

    // The section and key are written with the spelling given here.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Writes each value whose key the file does not hold yet, as WriteString
    // would one after the other, in time that grows with the values rather
    // than with their square.
    void AddMissingValues(const std::vector<Value>& values);

    std::string Text() const;
    // Writes Text() to Path() atomically; a file with no write permission at
    // all raises "File access denied".
    void Save() const;

    // Parses an integer value as ReadInteger does; false when malformed.
    static bool ParseInteger(std::string_view text, int32_t& out);

private:
    // A "key=value" line, held as that text, or any other line as it was read.
    struct Line {
        std::string text;
        size_t keyLength = 0;
        bool isKey = false;

        static Line KeyLine(std::string_view key, std::string_view value);
        static Line Other(std::string_view raw) { return Line{std::string(raw), 0, false}; }
        std::string_view Key() const { return std::string_view(text).substr(0, keyLength); }
        std::string_view Value() const { return std::string_view(text).substr(keyLength + 1); }
    };
    struct Section {
        std::string name;
        bool hasHeader = true;  // false for the lines before the first header
        std::vector<Line> lines;
    };

    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    const Line* FindKey(std::string_view section, std::string_view key) const;
    // A new section at the end, one blank line after the one before it.
    void AppendSection(std::string name);

    std::string path_;
    bool existed_ = false;
    std::vector<Section> sections_;
};
