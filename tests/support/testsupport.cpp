#include "tests/support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "converter/walfile.h"
#include "platform/ioerror.h"
#include "viewer/gamedata/qorwals.h"
#include "viewer/shell/logmessage.h"

std::string ScratchDir(const std::string& name)
{
    const char* base = std::getenv("QOR_TEST_SCRATCH");
    std::filesystem::path dir = std::filesystem::path(base && *base ? base : std::filesystem::temp_directory_path().string()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ErrorTextOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const QorError& e) {
        return e.what();
    }
    return "no error";
}

std::vector<uint8_t> BlankWal(int width, int height)
{
    TFast256 pic;
    pic.SetSize(width, height);
    return WalBytes("skin.wal", pic);
}

ScratchGameData::ScratchGameData(const std::string& scratchName, const std::string& folder)
    : dir_(ScratchDir(scratchName)), data_(dir_ + "/data")
{
    std::filesystem::create_directories(data_ + "/" + folder);
    SetDataDirSource([this] { return data_; });
    SetLogSink([this](const std::string& line) { log_.push_back(line); });
}

ScratchGameData::~ScratchGameData()
{
    SetDataDirSource({});
    SetLogSink({});
}
