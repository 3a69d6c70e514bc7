// Where the traffic graph draws: the grid lines and labels of a vertical scale, and the outline of
// one curve. Pure functions of the scale and the plot size, so the widget and its tests share them.
#ifndef ZORVANE_QT_TRAFFIC_GRAPH_GEOMETRY_H
#define ZORVANE_QT_TRAFFIC_GRAPH_GEOMETRY_H

#include "qt/traffic_graph_data.h"

#include <QPoint>

#include <vector>

inline constexpr int XMARGIN = 10;
inline constexpr int YMARGIN = 10;
inline constexpr float DEFAULT_SAMPLE_HEIGHT = 1.1f;

struct TrafficGraphGrid {
    float mainStep = 0;         // a power of ten, at most fMax
    int mainLabelY = 0;         // baseline of the main step's label
    std::vector<int> mainLines; // y of the lines at 1, 2, ... main steps below fMax
    bool fine = false;          // fMax is at most three main steps: a tenth-step grid as well
    float fineStep = 0;
    int fineLabelY = 0;
    std::vector<int> fineLines; // without every tenth line, which lies on a main line
};

// h is the plot height and y0 its baseline.
TrafficGraphGrid ComputeTrafficGrid(float fMax, int h, int y0);

// The closed outline of one curve (newest sample at the right edge, w/800 pixels apart), as the
// points after the start at (XMARGIN + w, y0); empty for an empty queue.
std::vector<QPoint> TrafficCurvePoints(const SampleQueue& queue, bool chooseIn, int w, int h, int y0, float fMax);

#endif // ZORVANE_QT_TRAFFIC_GRAPH_GEOMETRY_H
