// Test entry point shared by every test executable: a Qt application object (GUI tests get a
// QApplication), and private preferences and documents folders so no test touches the user's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef RV_TEST_WIDGETS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    qputenv("ROTAVISOR_CONFIG_DIR", (sandbox.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("ROTAVISOR_DOCUMENTS_DIR", (sandbox.path() + QStringLiteral("/documents")).toLocal8Bit());
    qputenv("ROTAVISOR_USB_SIM_STATE", (sandbox.path() + QStringLiteral("/usb-state.json")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
