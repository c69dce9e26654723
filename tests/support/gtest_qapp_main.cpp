// main() of the GoogleTest programs that need a QApplication (real OpenGL
// through Qt, or windows). Runs under the test suite's X server.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
