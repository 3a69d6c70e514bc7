// ModalOverlay: the layer that slides over the main window's central widget while the node
// catches up. It keeps the tip's progress samples (newest first, at most MAX_SAMPLES) and the best
// header, shows the blocks left, the newest block's date, the progress, its rate per hour and the
// estimated time left. It follows its parent's size and stays above the parent's other children.
// Once hidden for good it never shows again; after the user pushed it away only the user's toggle
// shows it. GUI thread only.
#ifndef ZORVANE_QT_MODAL_OVERLAY_H
#define ZORVANE_QT_MODAL_OVERLAY_H

#include <QDateTime>
#include <QPair>
#include <QPointer>
#include <QVector>
#include <QWidget>

#include <memory>

class QPropertyAnimation;

namespace Ui {
class ModalOverlay;
}

// Samples kept; header lag (in target spacings) below which the blocks left are counted.
inline constexpr int MAX_SAMPLES = 5000;
inline constexpr int HEADER_HEIGHT_DELTA_SYNC = 24;

class ModalOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit ModalOverlay(QWidget* parent);
    ~ModalOverlay() override;

    // tipUpdate with the clock given (milliseconds since 1970); the estimate looks back 500 s.
    void tipUpdateAt(int count, const QDateTime& blockDate, double nVerificationProgress, qint64 nowMillis);
    int sampleCount() const { return blockProcessTime.size(); }
    bool isUserClosed() const { return userClosed; }
    bool isForeverHidden() const { return foreverHidden; }

public Q_SLOTS:
    void tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress);
    void setKnownBestHeight(int count, const QDateTime& blockDate);
    void toggleVisibility();
    // Does nothing when the layer already is where asked, and refuses to show after the user
    // closed it (unless userRequested) or once hidden for good.
    void showHide(bool hide, bool userRequested);
    void showHide(bool hide) { showHide(hide, false); }
    void showHide() { showHide(false, false); }
    void closeClicked();
    void hideForever();
    bool isLayerVisible() const { return layerIsVisible; }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    bool event(QEvent* ev) override;

private:
    // The rate and time-left labels from the samples (two at least).
    void showEstimate(double nVerificationProgress, qint64 nowMillis);

    std::unique_ptr<Ui::ModalOverlay> ui;
    int bestHeaderHeight = 0;
    QDateTime bestHeaderDate;
    QVector<QPair<qint64, double>> blockProcessTime;
    bool layerIsVisible = false;
    // The running slide, if any: a resize ends it where the new size puts the layer.
    QPointer<QPropertyAnimation> slide;
    bool userClosed = false;
    bool foreverHidden = false;
};

#endif // ZORVANE_QT_MODAL_OVERLAY_H
