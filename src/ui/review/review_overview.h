#pragma once

#include "recording/recording_loader.h"
#include "recording/review_viewport.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace rv {

// The whole run in a thin strip under the charts, one series drawn from its pyramid, with the
// range the charts show marked. A click or a drag on it moves the charts' range there.
class ReviewOverview : public QWidget
{
    Q_OBJECT

public:
    ReviewOverview(ReviewViewport &viewport, QWidget *parent = nullptr);

    // Draws `series` of `loaded` (null or -1: an empty strip).
    void setRecording(std::shared_ptr<const LoadedRecording> loaded, int series);
    int series() const { return m_series; }
    // The marked range in the strip's pixels.
    QRectF markedRange() const;

    QSize sizeHint() const override { return {400, 40}; }

signals:
    void viewportEdited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void computeColumns();
    void centreAt(double x);

    ReviewViewport &m_viewport;
    std::shared_ptr<const LoadedRecording> m_loaded;
    int m_series = -1;
    std::vector<MinMax> m_columns; // the series per pixel column, whole run
    MinMax m_all{0, 0};
};

} // namespace rv
