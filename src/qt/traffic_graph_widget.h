// TrafficGraphWidget: received (green) and sent (red) bytes in KB/s over the chosen range, on a
// black ground with a labelled grid. Polls the client model's byte totals every 375 ms; rescales
// and repaints when the shown range completes a sample. GUI thread only.
#ifndef ZORVANE_QT_TRAFFIC_GRAPH_WIDGET_H
#define ZORVANE_QT_TRAFFIC_GRAPH_WIDGET_H

#include "qt/traffic_graph_data.h"

#include <QWidget>

#include <cstdint>

class ClientModel;
class QPaintEvent;
class QTimer;

class TrafficGraphWidget : public QWidget
{
    Q_OBJECT

public:
    explicit TrafficGraphWidget(QWidget* parent = nullptr);

    // Null stops the sampling; otherwise the next sample measures only traffic after this call.
    void setClientModel(ClientModel* model);
    // One base sample from the given totals; rescales and repaints when the range completed one.
    void takeSample(uint64_t nBytesIn, uint64_t nBytesOut);
    float getGraphMax() const { return fMax; }
    const TrafficGraphData& sampleStore() const { return trafficGraphData; }

public Q_SLOTS:
    void updateRates();
    // value: a range index 0 to 9; anything else is ignored.
    void setGraphRangeMins(int value);
    void clear();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QTimer* timer;
    float fMax;
    ClientModel* clientModel;
    TrafficGraphData trafficGraphData;
};

#endif // ZORVANE_QT_TRAFFIC_GRAPH_WIDGET_H
