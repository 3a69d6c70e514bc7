/*
 * Samples the byte totals on a timer and paints them. Each tick runs updateRates, which hands the
 * model's totals to takeSample; that feeds trafficGraphData and, when a sample is completed,
 * recomputes fMax and requests a repaint. paintEvent scales the grid and both curves by the stored
 * fMax, so they agree with each other. The widget does not own the model, it only reads from it.
 */
#include "qt/traffic_graph_widget.h"

#include "qt/client_model.h"
#include "qt/traffic_graph_geometry.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

void DrawGridLines(QPainter& painter, const std::vector<int>& ys, int width)
{
    for (int y : ys) painter.drawLine(XMARGIN, y, width - XMARGIN, y);
}

void DrawCurve(QPainter& painter, const SampleQueue& queue, bool chooseIn, int w, int h, int y0, float fMax,
               const QColor& colour)
{
    const std::vector<QPoint> points = TrafficCurvePoints(queue, chooseIn, w, h, y0, fMax);
    QPainterPath path;
    // The path starts and ends on the baseline, so the fill covers the area under the curve.
    path.moveTo(XMARGIN + w, y0);
    for (const QPoint& p : points) path.lineTo(p);
    QColor fill = colour;
    fill.setAlpha(128);
    painter.fillPath(path, fill);
    painter.setPen(colour);
    painter.drawPath(path);
}

} // namespace

// Range index 3 is 30 minutes in RangeMinutes. The timer is a child of the widget, so Qt deletes
// it with the widget.
TrafficGraphWidget::TrafficGraphWidget(QWidget* parent)
    : QWidget(parent), timer(new QTimer(this)), fMax(DEFAULT_SAMPLE_HEIGHT), clientModel(nullptr),
      trafficGraphData(3)
{
    connect(timer, &QTimer::timeout, this, &TrafficGraphWidget::updateRates);
    timer->setInterval(SMALLEST_SAMPLE_PERIOD);
    timer->start();
}

void TrafficGraphWidget::setClientModel(ClientModel* model)
{
    clientModel = model;
    if (model) trafficGraphData.setLastBytes(model->getTotalBytesRecv(), model->getTotalBytesSent());
}

void TrafficGraphWidget::takeSample(uint64_t nBytesIn, uint64_t nBytesOut)
{
    if (!trafficGraphData.update(nBytesIn, nBytesOut)) return;
    // Starting from 1.1 keeps the scale above zero when there is no traffic: a peak of 0.4 KB/s
    // still gives fMax 1.1 and a main step of 1.
    float tmax = DEFAULT_SAMPLE_HEIGHT;
    for (const TrafficSample& sample : trafficGraphData.getCurrentRangeQueueWithAverageBandwidth()) {
        tmax = std::max({tmax, sample.in, sample.out});
    }
    fMax = tmax;
    update();
}

void TrafficGraphWidget::updateRates()
{
    if (!clientModel) return;
    takeSample(clientModel->getTotalBytesRecv(), clientModel->getTotalBytesSent());
}

void TrafficGraphWidget::setGraphRangeMins(int value)
{
    if (value < 0 || value >= GRAPH_RANGE_COUNT) return;
    trafficGraphData.switchRange(value);
    update();
}

void TrafficGraphWidget::clear()
{
    trafficGraphData.clear();
    fMax = DEFAULT_SAMPLE_HEIGHT;
    // Set after the data is cleared, so the next sample measures from the present totals and not
    // from older ones.
    if (clientModel) trafficGraphData.setLastBytes(clientModel->getTotalBytesRecv(), clientModel->getTotalBytesSent());
    update();
}

void TrafficGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int h = height() - YMARGIN * 2;
    const int w = width() - XMARGIN * 2;
    const int y0 = YMARGIN + h;

    QColor axisCol(Qt::gray);
    painter.setPen(axisCol);
    painter.drawLine(XMARGIN, y0, width() - XMARGIN, y0);

    const QString units = tr("KB/s");
    const TrafficGraphGrid grid = ComputeTrafficGrid(fMax, h, y0);
    painter.drawText(XMARGIN, grid.mainLabelY, QString("%1 %2").arg(grid.mainStep).arg(units));
    DrawGridLines(painter, grid.mainLines, width());
    if (grid.fine) {
        // Fine lines use a darker grey and are drawn after the main lines; the grid leaves out
        // every tenth, which would overdraw a main line.
        axisCol = axisCol.darker(200);
        painter.setPen(axisCol);
        painter.drawText(XMARGIN, grid.fineLabelY, QString("%1 %2").arg(grid.fineStep).arg(units));
        DrawGridLines(painter, grid.fineLines, width());
    }

    const SampleQueue queue = trafficGraphData.getCurrentRangeQueueWithAverageBandwidth();
    if (queue.isEmpty()) return;
    DrawCurve(painter, queue, true, w, h, y0, fMax, QColor(0, 255, 0));
    // Sent goes on top; the half-transparent fill lets the received curve show through.
    DrawCurve(painter, queue, false, w, h, y0, fMax, QColor(255, 0, 0));
}
