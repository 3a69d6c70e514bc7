/*
 * Slides a widget between y = 0, where it covers the parent, and y = height, just below the
 * parent's bottom edge. Each tip update puts a sample at the front of the list, from which
 * showEstimate derives rate and time left, while the best header kept by setKnownBestHeight
 * decides whether a count of blocks left can be shown. All slides go through showHide, which
 * checks the flags that closeClicked, toggleVisibility and hideForever set. The event filter on
 * the parent keeps size, position and stacking right.
 */
#include "qt/modal_overlay.h"

#include "ui_modaloverlay.h"

#include "chainparams/chainparams.h"
#include "qt/text_format.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include <cmath>

namespace {

// The rate is measured over about this span rather than between the last two samples, which would
// make the estimate jump.
constexpr qint64 SAMPLE_LOOKBACK_MSECS = 500 * 1000;
constexpr int SLIDE_MSECS = 300;

QString Percent(double fraction)
{
    // 0.1234 gives "12.34%".
    return QString::number(fraction * 100, 'f', 2) + QLatin1Char('%');
}

} // namespace

ModalOverlay::ModalOverlay(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::ModalOverlay>())
{
    ui->setupUi(this);
    connect(ui->closeButton, &QPushButton::clicked, this, &ModalOverlay::closeClicked);
    if (parent) {
        parent->installEventFilter(this);
        raise();
    }
    blockProcessTime.clear();
    setVisible(false);
}

ModalOverlay::~ModalOverlay() = default;

// Only watches the parent: the base class returns false, so the parent still handles its events.
// By the time of the move, height() is already the new one.
bool ModalOverlay::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == parent()) {
        if (ev->type() == QEvent::Resize) {
            auto* resizeEvent = static_cast<QResizeEvent*>(ev);
            resize(resizeEvent->size());
            // A slide still running would end at the old height and leave the hidden layer in view.
            if (slide) slide->stop();
            move(0, layerIsVisible ? 0 : height());
        } else if (ev->type() == QEvent::ChildAdded) {
            raise();
        }
    }
    return QWidget::eventFilter(obj, ev);
}

// At ParentAboutToChange parent() is still the old widget, at ParentChange the new one. Handling
// both keeps the filter on the current parent alone.
bool ModalOverlay::event(QEvent* ev)
{
    if (ev->type() == QEvent::ParentAboutToChange) {
        if (parent()) parent()->removeEventFilter(this);
    } else if (ev->type() == QEvent::ParentChange) {
        if (parent()) {
            parent()->installEventFilter(this);
            raise();
        }
    }
    return QWidget::event(ev);
}

void ModalOverlay::tipUpdate(int count, const QDateTime& blockDate, double nVerificationProgress)
{
    tipUpdateAt(count, blockDate, nVerificationProgress, QDateTime::currentMSecsSinceEpoch());
}

void ModalOverlay::tipUpdateAt(int count, const QDateTime& blockDate, double nVerificationProgress, qint64 nowMillis)
{
    blockProcessTime.insert(0, qMakePair(nowMillis, nVerificationProgress));
    // One sample gives no difference to measure. This has to run before the header check below,
    // which may replace the time left with "Unknown...".
    if (blockProcessTime.size() >= 2) showEstimate(nVerificationProgress, nowMillis);

    ui->newestBlockDate->setText(blockDate.toString());
    ui->percentageProgress->setText(Percent(nVerificationProgress));
    // The cast cuts off: 0.999 puts the bar at 99 while the label reads 99.90%.
    ui->progressBar->setValue(static_cast<int>(nVerificationProgress * 100));

    if (!bestHeaderDate.isValid()) return;
    const qint64 secsBehind = (nowMillis - bestHeaderDate.toMSecsSinceEpoch()) / 1000;
    // The age of the best header in target spacings. With a spacing of 150 s, a header 3000 s old
    // gives 20, below 24, and the blocks are counted; one 3750 s old gives 25, and the headers are
    // taken to be still syncing.
    const int estimate = static_cast<int>(secsBehind / Params().GetConsensus().nPowTargetSpacing);
    const bool hasBestHeader = bestHeaderHeight >= count;
    if (estimate < HEADER_HEIGHT_DELTA_SYNC && hasBestHeader) {
        ui->numberOfBlocksLeft->setText(QString::number(bestHeaderHeight - count));
    } else {
        ui->numberOfBlocksLeft->setText(tr("Unknown. Syncing Headers (%1)...").arg(bestHeaderHeight));
        ui->expectedTimeLeft->setText(tr("Unknown..."));
    }
}

void ModalOverlay::showEstimate(double nVerificationProgress, qint64 nowMillis)
{
    // Stops at the first sample older than the lookback, else at the oldest. With samples 0, 200,
    // 400 and 600 s old, i ends at 3 and the span is 600 s.
    int i = 1;
    while (i < blockProcessTime.size() - 1 && blockProcessTime[i].first >= nowMillis - SAMPLE_LOOKBACK_MSECS) ++i;
    const double progressDelta = blockProcessTime[0].second - blockProcessTime[i].second;
    const qint64 timeDelta = blockProcessTime[0].first - blockProcessTime[i].first;
    const double progressPerHour = progressDelta / timeDelta * 1000 * 3600;
    qint64 remainingMSecs = -1;
    // Without a gain the time stays -1 and shows as unknown. At 0.9 with a gain of 0.01 in 60 s,
    // 0.1 / 0.01 * 60000 gives 600000 ms, ten minutes.
    if (progressDelta > 0) {
        const double remaining = (1 - nVerificationProgress) / progressDelta * timeDelta;
        // Beyond the 64-bit range (a tiny gain per sample) the conversion is undefined: unknown.
        if (remaining >= 0 && remaining < 9.2e18) remainingMSecs = static_cast<qint64>(remaining);
    }
    ui->progressIncreasePerH->setText(Percent(progressPerHour));
    ui->expectedTimeLeft->setText(remainingMSecs < 0 ? tr("unknown")
                                                     : GUIUtil::formatTimeBehind(static_cast<int64_t>(remainingMSecs / 1000.0)));
    // The newest sample is at the front, so cutting the tail drops the oldest.
    if (blockProcessTime.size() > MAX_SAMPLES) blockProcessTime.remove(MAX_SAMPLES, blockProcessTime.size() - MAX_SAMPLES);
}

void ModalOverlay::setKnownBestHeight(int count, const QDateTime& blockDate)
{
    // Height and date change together and only upwards; a lower or equal height leaves both alone.
    if (count > bestHeaderHeight) {
        bestHeaderHeight = count;
        bestHeaderDate = blockDate;
    }
}

void ModalOverlay::toggleVisibility()
{
    // The current state is passed as "hide", which flips it. Showing the layer does not clear
    // userClosed, so after the next hide it again takes the user to bring it back.
    showHide(layerIsVisible, true);
    if (!layerIsVisible) userClosed = true;
}

void ModalOverlay::showHide(bool hide, bool userRequested)
{
    if ((layerIsVisible && !hide) || (!layerIsVisible && hide) ||
        (!layerIsVisible && !hide && userClosed && !userRequested) || (!layerIsVisible && !hide && foreverHidden)) {
        return;
    }
    // Hiding never calls setVisible(false): the widget just rests below the parent's edge.
    if (!isVisible() && !hide) setVisible(true);
    setGeometry(0, hide ? 0 : height(), width(), height());

    // The old slide must end before a new one drives the same "pos". Each slide deletes itself
    // when stopped, and the QPointer then turns null.
    if (slide) slide->stop();
    slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(SLIDE_MSECS);
    slide->setStartValue(QPoint(0, hide ? 0 : height()));
    slide->setEndValue(QPoint(0, hide ? height() : 0));
    slide->setEasingCurve(QEasingCurve::OutQuad);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    // Set when the slide starts, so a resize during it goes straight to the target position.
    layerIsVisible = !hide;
}

void ModalOverlay::closeClicked()
{
    showHide(true);
    userClosed = true;
}

// Only sets the flag: a layer in view stays until it is hidden, and from then on not even the
// toggle shows it.
void ModalOverlay::hideForever()
{
    foreverHidden = true;
}
