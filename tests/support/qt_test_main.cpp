#include <QCoreApplication>

#include <gtest/gtest.h>

// For the tests that need Qt's event loop but no window of their own: the serial line tests and the
// tests that start the program as a process.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
