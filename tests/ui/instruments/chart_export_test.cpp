// Chart pictures: the size chosen from the chart's size on screen, and a real plot written at a
// size the caller asks for (the chart's export button and any page that saves a plot use it).
#include "ui/instruments/chart_export.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QImage>
#include <QTemporaryDir>

namespace rv {
namespace {

TEST(ChartExport, pictureSizeIsAtLeast1200WideWithTheChartsProportionsBounded)
{
    const struct
    {
        QSize onScreen;
        QSize picture;
    } cases[] = {
        {{540, 208}, {1200, 462}},   // the portrait window's chart
        {{540, 12}, {1200, 400}},    // squeezed to a sliver: a third as high as wide
        {{300, 600}, {1200, 900}},   // tall and narrow: three quarters
        {{1600, 600}, {1600, 600}},  // already wide: as on screen
        {{0, 0}, {1200, 480}},       // never laid out
    };
    for (const auto &c : cases) {
        EXPECT_EQ(chart_export::pictureSize(c.onScreen), c.picture)
            << c.onScreen.width() << "x" << c.onScreen.height();
    }
}

TEST(ChartExport, aSmallPlotIsWrittenAtTheAskedSizeAndStaysAsItWasOnScreen)
{
    QCustomPlot plot;
    plot.resize(300, 90);
    plot.show();
    QCPGraph *graph = plot.addGraph();
    graph->setPen(QPen(Qt::red, 2));
    for (int i = 0; i < 50; ++i)
        graph->addData(i, i % 10);
    plot.rescaleAxes();
    plot.replot();

    QTemporaryDir dir;
    for (const QSize size : {QSize(1200, 400), QSize(1920, 1080)}) {
        const QString path = dir.filePath(QStringLiteral("plot%1.png").arg(size.width()));
        ASSERT_TRUE(chart_export::savePng(plot, path, size));
        QImage image;
        ASSERT_TRUE(image.load(path, "PNG"));
        EXPECT_EQ(image.width(), size.width());
        EXPECT_NEAR(image.height(), size.height(), 1);
        // The line made it into the picture.
        bool red = false;
        for (int y = 0; y < image.height() && !red; y += 2)
            for (int x = 0; x < image.width() && !red; x += 2) {
                const QColor c = image.pixelColor(x, y);
                red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        EXPECT_TRUE(red) << size.width();
    }
    EXPECT_EQ(plot.size(), QSize(300, 90));
    EXPECT_EQ(plot.viewport().size(), QSize(300, 90));
}

} // namespace
} // namespace rv
