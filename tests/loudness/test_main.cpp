// GoogleTest entry with a QCoreApplication, so queued signals of the worker can be delivered.
// The tests and the velmor-measure runs they start never see the user's own support folder (its
// delivery specs, its diagnostics log): they get a private one unless a test sets its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QTemporaryDir support;
    if (qEnvironmentVariableIsEmpty("VELMOR_SUPPORT_DIR")) qputenv("VELMOR_SUPPORT_DIR", support.path().toUtf8());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
