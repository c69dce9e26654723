// The skin wireframe: exact pixels of the outline picture, its window and
// the saved BMP file.
#include <QApplication>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <set>
#include <utility>

#include "platform/errorbox.h"
#include "tests/support/testsupport.h"
#include "meshscope/model/viewerstate.h"
#include "meshscope/view/texu.h"

namespace {

// These tests build tiny models by hand, draw them and compare the picture with pixels worked out
// in advance. WireModelBuilder packs coordinates and triangles into the byte layout the drawing
// code reads. ExpectPicture then checks the whole 256 x 256 picture, so a stray pixel fails a test
// just as a missing one does. The last test goes through the global Model, which the form draws
// from, and through the hooks for the save dialog and the message box; it clears all of these at
// its end, since they outlive the test.
const QRgb kWhite = qRgb(255, 255, 255);

// A model holding only what the wireframe reads: texture coordinates and
// triangles (word 0 and the corner indexes in words 5, 6, 7).
struct WireModelBuilder {
    TModel model;
    // A model without GL commands is drawn as no model at all, so one zero word is put in to make
    // this one count.
    WireModelBuilder() { model.glCommands = {0}; }
    // Stores s and then t as 16-bit values, low byte first, and returns the index of the new pair
    // for use in Triangle. A negative value goes in as two's complement: -3 becomes FD FF.
    int Coord(int s, int t)
    {
        for (int v : {s, t}) {
            model.texCoords.push_back(uint8_t(v & 0xFF));
            model.texCoords.push_back(uint8_t((v >> 8) & 0xFF));
        }
        return model.numTexCoords++;
    }
    void Triangle(int word0, int a, int b, int c)
    {
        // Eight 16-bit words make a record of 16 bytes. Words 1 to 4 stay zero because the
        // wireframe does not read them.
        int words[8] = {word0, 0, 0, 0, 0, a, b, c};
        for (int w : words) {
            model.triangles.push_back(uint8_t(w & 0xFF));
            model.triangles.push_back(uint8_t((w >> 8) & 0xFF));
        }
        ++model.numTriangles;
    }
};

using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the picture is `color` where listed and white elsewhere.
void ExpectPicture(const QImage& picture, const Pixels& lit, QRgb color)
{
    ASSERT_EQ(picture.size(), QSize(256, 256));
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            QRgb want = lit.count({x, y}) ? color : kWhite;
            // The count goes up only on a mismatch, and just the first five are printed. The check
            // after the loop still reports the full number without flooding the log.
            if (picture.pixel(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << picture.pixel(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace

TEST(Wireframe, OutlineCoversEachCornerOnceAndStopsShortOfEndPixels)
{
    // Each edge leaves out its end pixel, which is the first pixel of the next edge. Three edges
    // of 10 pixels therefore light 30 different pixels, with every corner lit once.
    WireModelBuilder b;
    int a = b.Coord(10, 10), bb = b.Coord(20, 10), c = b.Coord(10, 20);
    b.Triangle(1, a, bb, c);
    QImage picture;
    DrawWireframe(picture, b.model);

    Pixels lit;
    for (int y = 10; y < 20; ++y)  // A -> C: (10,10) .. (10,19)
        lit.insert({10, y});
    for (int i = 0; i < 10; ++i)  // C -> B: (10,20) .. (19,11)
        lit.insert({10 + i, 20 - i});
    for (int x = 20; x > 10; --x)  // B -> A: (20,10) .. (11,10)
        lit.insert({x, 10});
    ExpectPicture(picture, lit, qRgb(255, 0, 0));
}

TEST(Wireframe, ClippingAndIndexesOutsideTheTable)
{
    struct Case {
        const char* what;
        QPoint from, to;
        Pixels lit;
    };
    // Both ends are included here, so a case must already leave out the end pixel of its line:
    // from 250 to 255 the row is 250 to 254.
    auto row = [](int y, int x0, int x1) {
        Pixels p;
        for (int x = x0; x <= x1; ++x)
            p.insert({x, y});
        return p;
    };
    const Case cases[] = {
        {"a line crossing the whole picture is clipped at both sides", {-40, 5}, {300, 5}, row(5, 0, 255)},
        {"a line ending on the last column stops short of it", {250, 100}, {255, 100}, row(100, 250, 254)},
        {"a line wholly outside draws nothing", {-5, 300}, {400, 300}, {}},
        {"a line from far outside enters exactly", {-30000, 7}, {3, 7}, row(7, 0, 2)},
        {"a zero-length line draws nothing", {9, 9}, {9, 9}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage picture(256, 256, QImage::Format_RGB32);
        // DrawWireLine draws onto the picture it is given, so the size and the white ground are
        // set first. DrawWireframe sets up both itself, even from a null QImage.
        picture.fill(kWhite);
        DrawWireLine(picture, c.from, c.to, qRgb(0, 0, 255));
        ExpectPicture(picture, c.lit, qRgb(0, 0, 255));
    }

    // Corner indexes past the table (or negative) are taken as (0, 0).
    WireModelBuilder b;
    int p = b.Coord(4, 0);
    // The table has one entry, so corners 7 and -3 both fall to (0, 0). The edge from A to C
    // lights x = 4 down to 1, C to B has no length, and B to A lights x = 0 to 3.
    b.Triangle(0, p, 7, -3);
    EXPECT_EQ(SkinPoint(b.model, 7), QPoint(0, 0));
    EXPECT_EQ(SkinPoint(b.model, -3), QPoint(0, 0));
    QImage picture;
    DrawWireframe(picture, b.model);
    ExpectPicture(picture, row(0, 0, 4), qRgb(0, 0, 0));  // (4,0) -> (0,0) and back
}

TEST(Wireframe, ColoursByWordZeroAndNoModelIsWhite)
{
    const QRgb expected[] = {qRgb(0, 0, 0),     qRgb(255, 0, 0),   qRgb(0, 128, 0),   qRgb(0, 0, 255),
                             qRgb(192, 192, 192), qRgb(0, 255, 255), qRgb(0, 255, 0), qRgb(255, 255, 0),
                             qRgb(0, 0, 0),     qRgb(0, 0, 0)};  // 8 and -1: outside the table, black
    const int words[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1};
    WireModelBuilder b;
    for (int i = 0; i < 10; ++i) {
        int l = b.Coord(20, 20 + 10 * i), r = b.Coord(60, 20 + 10 * i);
        // With B and C the same, the triangle folds into a horizontal line from x = 20 to 60.
        // Triangle i lies on row 20 + 10 * i, so x = 40 is well inside each line.
        b.Triangle(words[i], l, r, r);
    }
    QImage picture;
    DrawWireframe(picture, b.model);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(picture.pixel(40, 20 + 10 * i), expected[i]) << "word 0 = " << words[i];

    TModel none;
    none.texCoords = b.model.texCoords;  // sections without GL commands: no model
    none.triangles = b.model.triangles;
    none.numTriangles = b.model.numTriangles;
    DrawWireframe(picture, none);
    // The picture still held the ten lines from before, so an all-white result shows that it was
    // cleared. The colour 0 plays no part, as no pixel is listed.
    ExpectPicture(picture, {}, 0);
}

TEST(Wireframe, WindowRedrawsOnShowAndClickAndSavesBmpUnderAnyName)
{
    TWireForm form;
    EXPECT_EQ(form.windowTitle(), "Skin wireframe");
    EXPECT_EQ(form.Image1->size(), QSize(256, 256));
    EXPECT_EQ(form.Savewireframe1->text(), "Save wireframe");

    WireModelBuilder first;
    // C++ does not fix the order in which these Coord calls run. The corners are right in any
    // order, because each call returns the index of the pair it added itself.
    first.Triangle(3, first.Coord(0, 0), first.Coord(100, 0), first.Coord(100, 0));
    Model = first.model;
    form.FormPaint();  // as the open sequence does, window closed
    EXPECT_EQ(form.Image1->Picture.pixel(50, 0), qRgb(0, 0, 255));

    WireModelBuilder second;
    second.Triangle(7, second.Coord(0, 50), second.Coord(100, 50), second.Coord(100, 50));
    Model = second.model;
    form.show();  // showing draws the model now on show
    EXPECT_EQ(form.Image1->Picture.pixel(50, 0), kWhite);
    EXPECT_EQ(form.Image1->Picture.pixel(50, 50), qRgb(255, 255, 0));

    Model = first.model;
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    EXPECT_EQ(form.Image1->Picture.pixel(50, 0), qRgb(0, 0, 255));

    std::string dir = ScratchDir("wireframe");
    QStringList seenFilters;
    QString answer = QString::fromStdString(dir + "/layout.ico");
    // The hook holds `answer` by reference, so changing the string later changes what the same
    // dialog returns. An empty string stands for a cancelled dialog.
    SetWireSaveDialog([&](QWidget*, const QStringList& filters) {
        seenFilters = filters;
        return answer;
    });
    form.Savewireframe1->trigger();
    EXPECT_EQ(seenFilters, TWireForm::SavePictureFilters());
    EXPECT_EQ(seenFilters.value(2), "Icons (*.ico)");

    auto bytes = ReadBytes(dir + "/layout.ico");
    // The headers take 14 + 40 = 54 bytes. A row of 256 x 3 = 768 bytes is already a multiple of
    // four, so the BMP rows need no padding.
    ASSERT_EQ(bytes.size(), 54u + 256 * 256 * 3);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    auto pixel = [&](int x, int y) {
        size_t at = 54 + size_t(255 - y) * 768 + size_t(x) * 3;  // bottom row first, blue-green-red
        return qRgb(bytes[at + 2], bytes[at + 1], bytes[at]);
    };
    EXPECT_EQ(pixel(50, 0), qRgb(0, 0, 255));
    EXPECT_EQ(pixel(100, 0), qRgb(0, 0, 255));  // back from B to A covers B
    EXPECT_EQ(pixel(101, 0), kWhite);
    EXPECT_EQ(pixel(50, 50), kWhite);

    // Cancelling writes nothing; a failed write shows the error box.
    answer.clear();
    form.Savewireframe1->trigger();
    QStringList errors;
    SetMessageHook([&](const QString&, const QString& text) { errors << text; });
    // The directory "missing" is never created, so opening the file for writing has to fail.
    answer = QString::fromStdString(dir + "/missing/layout.bmp");
    form.Savewireframe1->trigger();
    SetMessageHook({});
    SetWireSaveDialog({});
    EXPECT_EQ(errors, QStringList{"File not found"});
    Model = TModel();
}
