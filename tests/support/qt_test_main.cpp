// Test main for code that needs an application object: the one a host would have.
#include "modal_driver.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests never need a real display; listing them at build time has no environment set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A modal screen that no test expected (an error window, say) would otherwise hold its
    // test until the suite's timeout, and say nothing of what it shows: after a minute, longer
    // than any test's own driver waits, it fails the running test with its text and is closed.
    testsupport::ModalDriver lastResort(60000, 200);
    return RUN_ALL_TESTS();
}
