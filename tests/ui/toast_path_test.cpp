// A toast naming a saved file: the path wraps at its folders and stays inside the window, and the
// toast stays long enough to read it.
#include "ui/shell/toast.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

TEST(ToastPath, aLongPathWrapsInsideTheWindowAndStaysFiveSeconds)
{
    QWidget host;
    host.resize(540, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    rv::MyToast toast(&host);
    const QString path = QStringLiteral("/home/technician/Documents/Rotavisor/charts/"
                                        "chart_IQ-ID-IQref-IDref_20261217-151703-123.png");
    toast.lastingToast(QStringLiteral("Refer to the file(s) at: ") + path);
    const QRect bubble = toast.bubbleGeometry();
    EXPECT_TRUE(host.rect().contains(bubble)) << bubble.x() << "," << bubble.width();
    EXPECT_GE(toast.durationMs(), 5000);
}

} // namespace
