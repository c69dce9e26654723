// The shared-MIME-info file as a desktop reads it: models and textures known
// by their names, packages by their "PACK" signature whatever their name.
#include <QMimeDatabase>
#include <QMimeType>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

TEST(MimeTypes, FilesAreKnownByNameOrSignature)
{
    // The database as an install into /usr leaves it: the common types (here
    // only the PAK archive, as the common database declares it, whose
    // signature is ours too) and ours in one folder, built by the install's
    // trigger.
    const std::string share = ScratchDir("mime-share");
    std::filesystem::create_directories(share + "/mime/packages");
    std::filesystem::copy_file(QOR_SOURCE_DIR "/desktop/qorvane.xml", share + "/mime/packages/qorvane.xml");
    const std::string common =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-pak\">\n"
        "    <comment>PAK archive</comment>\n"
        "    <magic priority=\"80\"><match offset=\"0\" type=\"string\" value=\"PACK\"/></magic>\n"
        "    <glob pattern=\"*.pak\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    WriteBytes(share + "/mime/packages/common.xml", std::vector<uint8_t>(common.begin(), common.end()));
    ::setenv("XDG_DATA_DIRS", share.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (share + "/none").c_str(), 1);
    const ProcessResult built = RunProgram({"/usr/bin/update-mime-database", share + "/mime"});
    ASSERT_EQ(built.status, 0) << built.err;

    const std::string files = ScratchDir("mime-files");
    const std::vector<uint8_t> package = {'P', 'A', 'C', 'K', 12, 0, 0, 0, 0, 0, 0, 0};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* type;
    } cases[] = {
        {"walker.mvm", {'M', 'V', 'M', '2', 2, 0, 0, 0}, "model/x-qorvane-mvm"},
        {"wall01.wal", {3, 'w', 'a', 'l', 'l'}, "image/x-qorvane-wal"},
        {"pak1.pak", package, "application/x-qorvane-pak"},
        {"mod-data.bin", package, "application/x-qorvane-pak"},
    };
    const QMimeDatabase db;
    for (const auto& c : cases) {
        const std::string path = files + "/" + c.name;
        WriteBytes(path, c.bytes);
        const QMimeType type = db.mimeTypeForFile(QString::fromStdString(path));
        EXPECT_EQ(type.name().toStdString(), c.type) << c.name;
        EXPECT_FALSE(type.comment().isEmpty()) << c.name;
    }
    EXPECT_EQ(db.mimeTypeForName("model/x-qorvane-mvm").comment().toStdString(), "Qorvane model");
    // A package is a PAK archive too, for programs that take those.
    EXPECT_TRUE(db.mimeTypeForName("application/x-qorvane-pak").inherits("application/x-pak"));
}

} // namespace
