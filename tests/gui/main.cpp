#include <gtest/gtest.h>
#include <QApplication>

#include "gui/DialogFont.h"

// The window tests share one application object, made before the first test and ended after
// the last one, on Qt's offscreen platform unless the environment names another.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    InstallFontSubstitutes();
    return RUN_ALL_TESTS();
}
