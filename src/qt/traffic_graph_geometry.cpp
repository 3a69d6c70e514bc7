/*
 * Turns a vertical scale and a plot size into pixel positions, with y running from the baseline y0
 * up to y0 - h, where fMax lies. Both functions divide by fMax, and the grid takes its logarithm,
 * so fMax must be above zero.
 */
#include "qt/traffic_graph_geometry.h"

#include <cmath>

namespace {

int LineY(int y0, int h, float value, float fMax) { return static_cast<int>(y0 - h * value / fMax); }

} // namespace

TrafficGraphGrid ComputeTrafficGrid(float fMax, int h, int y0)
{
    TrafficGraphGrid grid;
    const int base = static_cast<int>(std::floor(std::log10(fMax)));
    grid.mainStep = std::pow(10.0f, base);
    grid.mainLabelY = static_cast<int>(y0 - h * grid.mainStep / fMax - 2);
    for (float v = grid.mainStep; v < fMax; v += grid.mainStep) grid.mainLines.push_back(LineY(y0, h, v, fMax));

    // With fMax 25 the main step is 10 and the ratio 2.5, so lines at 1, 2, 3 and on to 24 are
    // added, without 10 and 20.
    if (fMax / grid.mainStep <= 3.0f) {
        grid.fine = true;
        grid.fineStep = std::pow(10.0f, base - 1);
        grid.fineLabelY = static_cast<int>(y0 - h * grid.fineStep / fMax - 2);
        int count = 1;
        for (float v = grid.fineStep; v < fMax; v += grid.fineStep, ++count) {
            if (count % 10 != 0) grid.fineLines.push_back(LineY(y0, h, v, fMax));
        }
    }
    return grid;
}

std::vector<QPoint> TrafficCurvePoints(const SampleQueue& queue, bool chooseIn, int w, int h, int y0, float fMax)
{
    std::vector<QPoint> points;
    const int n = queue.size();
    if (n == 0) return points;
    points.reserve(static_cast<size_t>(n) + 1);
    int x = XMARGIN + w;
    for (int i = 0; i < n; ++i) {
        const float value = chooseIn ? queue.at(i).in : queue.at(i).out;
        // Multiplying before dividing keeps the integer precision: with w 400, sample 3 lies 1200
        // / 800 = 1 pixel left of the edge.
        x = XMARGIN + w - (w * i) / DESIRED_DATA_SAMPLES;
        points.emplace_back(x, y0 - static_cast<int>(h * value / fMax));
    }
    points.emplace_back(x, y0);
    return points;
}
