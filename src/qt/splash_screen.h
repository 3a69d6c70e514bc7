// SplashScreen: the start image with the title, version, attribution and network suffix painted
// on, and the core's latest start-up message under them. Closing it asks the node to stop (and
// keeps it open); the key "q" runs the cancel action the core offers during a long operation.
// It follows the core's start-up signals through queued calls only; it deletes itself in
// slotFinish. GUI thread only, except the core signal handlers.
#ifndef ZORVANE_QT_SPLASH_SCREEN_H
#define ZORVANE_QT_SPLASH_SCREEN_H

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <QMetaType>
#include <QMutex>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <vector>

// The cancel action travels to the splash as a queued call argument.
Q_DECLARE_METATYPE(std::function<void(void)>)

class CWallet;
class NetworkStyle;

// The point sizes of the title, the version and the attribution lines: the smaller set when the
// title is wider than 160 pixels at 28 points.
struct SplashFontSizes {
    int title;
    int version;
    int attribution;
};
SplashFontSizes splashFontSizes(int titleWidthAt28Points);

class SplashScreen : public QWidget
{
    Q_OBJECT

public:
    SplashScreen(Qt::WindowFlags f, const NetworkStyle* networkStyle);
    ~SplashScreen() override;

    const QString& currentMessage() const { return curMessage; }
    const QPixmap& image() const { return pixmap; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

public Q_SLOTS:
    // Hides the splash and deletes it later; the argument is not used.
    void slotFinish(QWidget* mainWin);
    void showMessage(const QString& message, int alignment, const QColor& color);
    // An empty function removes the action.
    void setBreakAction(const std::function<void(void)>& action);

private:
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    // Called on the thread that loaded the wallet.
    void followWallet(CWallet* wallet);

    QPixmap pixmap;
    QString curMessage;
    QColor curColor;
    int curAlignment;
    std::function<void(void)> breakAction;
    // Every core connection ends with the splash, so no signal reaches a deleted one.
    QMutex connectionsMutex;
    std::vector<boost::signals2::scoped_connection> coreConnections;
};

#endif // ZORVANE_QT_SPLASH_SCREEN_H
