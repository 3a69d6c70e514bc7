/*
 * Shows the start image and the latest start-up message while the core loads. The constructor
 * paints the fixed texts into the pixmap once; after that paintEvent draws the pixmap and the
 * current message over it. Core signals reach the widget through the free handlers, which queue
 * calls to showMessage and setBreakAction, so the drawing state is changed on the GUI thread
 * alone. The list of connections is the exception: it can grow from another thread and is guarded
 * by connectionsMutex.
 */
#include "qt/splash_screen.h"

#include "qt/desktop_helpers.h"
#include "qt/network_style.h"
#include "util/arguments.h"
#include "util/client_version.h"
#include "util/shutdown.h"
#include "util/ui_interface.h"
#include "wallet/wallet.h"

#include <QMutexLocker>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QScreen>

#include <boost/bind/bind.hpp>

namespace {

const int SPLASH_TEXT_X = 14;

// The core's signals arrive on the core thread: each handler only posts a queued call.
void SplashInitMessage(SplashScreen* splash, const std::string& message)
{
    // The slot is looked up by name at run time, so renaming showMessage or changing its
    // parameters still compiles but breaks this call.
    QMetaObject::invokeMethod(splash, "showMessage", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(message)),
                              Q_ARG(int, Qt::AlignBottom | Qt::AlignHCenter), Q_ARG(QColor, QColor(55, 55, 55)));
}

// The number follows the title without a blank: "Rescanning..." and 42 give "Rescanning...42%".
void SplashShowProgress(SplashScreen* splash, const std::string& title, int nProgress)
{
    SplashInitMessage(splash, title + std::to_string(nProgress) + "%");
}

void SplashSetBreakAction(SplashScreen* splash, const std::function<void(void)>& action)
{
    // The queued call keeps its own copy of the action, which therefore outlives the core's signal
    // call.
    QMetaObject::invokeMethod(splash, "setBreakAction", Qt::QueuedConnection,
                              Q_ARG(std::function<void(void)>, action));
}

QFont SplashFont(int pointSize, int weight = QFont::Normal)
{
    return QFont(QApplication::font().family(), pointSize, weight);
}

} // namespace

SplashFontSizes splashFontSizes(int titleWidthAt28Points)
{
    // A title of 200 pixels gives 21, 11 and 7 points, as 11.25 and 7.5 are cut to whole numbers;
    // one of exactly 160 pixels keeps 28, 15 and 10.
    const double factor = titleWidthAt28Points > 160 ? 0.75 : 1.0;
    return {titleWidthAt28Points > 160 ? 21 : 28, int(15 * factor), int(10 * factor)};
}

SplashScreen::SplashScreen(Qt::WindowFlags f, const NetworkStyle* networkStyle)
    : QWidget(nullptr, f), curAlignment(0)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background:transparent;"));
    setWindowFlags(Qt::FramelessWindowHint);

    const QString titleText = tr("Zorvane");
    const QString versionText = tr("Version %1").arg(QString::fromStdString(FormatBuildVersion()));
    const QString copyrightFirst = QString::fromUtf8("\xc2\xa9 2026 ") + tr("The Zorvane Core developers");
    const QString copyrightSecond = QString::fromUtf8("\xc2\xa9 2026 ") + tr("The Zorvane community");
    const QString titleAddText = networkStyle ? networkStyle->getTitleAddText() : QString();

    QString image = QStringLiteral(":/images/") + GUIUtil::getThemeName() + QStringLiteral("/splash");
    // Both test networks share one image; the title suffix from the network style can still tell
    // them apart.
    if (GetArgBool("-regtest", false) || GetArgBool("-testnet", false)) image += QStringLiteral("_testnet");
    pixmap = QPixmap(image);

    // A missing image leaves a null pixmap, which cannot be painted on; the texts are then
    // skipped.
    if (!pixmap.isNull()) {
        QPainter pixPaint(&pixmap);
        pixPaint.setPen(QColor(100, 100, 100));
        const SplashFontSizes sizes =
            splashFontSizes(QFontMetrics(SplashFont(28)).horizontalAdvance(titleText));
        pixPaint.setFont(SplashFont(sizes.title));
        pixPaint.drawText(SPLASH_TEXT_X, 470, titleText);
        pixPaint.setFont(SplashFont(sizes.version));
        pixPaint.drawText(SPLASH_TEXT_X, 487, versionText);
        pixPaint.setFont(SplashFont(sizes.attribution));
        pixPaint.drawText(SPLASH_TEXT_X, 502, copyrightFirst);
        pixPaint.drawText(SPLASH_TEXT_X, 514, copyrightSecond);
        if (!titleAddText.isEmpty()) {
            const QFont boldFont = SplashFont(sizes.attribution, QFont::Bold);
            pixPaint.setFont(boldFont);
            const int width = QFontMetrics(boldFont).horizontalAdvance(titleAddText);
            // Aligned to the right: a suffix 60 pixels wide on an image of 480 starts at 410 and
            // ends 10 pixels before the edge.
            pixPaint.drawText(pixmap.width() - width - 10, pixmap.height() - 25, titleAddText);
        }
        // Painting must end before the pixmap is used elsewhere.
        pixPaint.end();
    }

    resize(pixmap.size());
    setFixedSize(pixmap.size());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->geometry().center();
        // For a screen 1920 wide starting at 0 the centre is 959; an image of 480 is moved left by
        // 239 to 720, which leaves 720 pixels on either side.
        move(centre - QPoint((width() - 1) / 2, (height() - 1) / 2));
    }

    subscribeToCoreSignals();
    // The widget filters its own events, so the key is seen whenever the splash has the focus.
    installEventFilter(this);
}

SplashScreen::~SplashScreen()
{
    unsubscribeFromCoreSignals();
}

bool SplashScreen::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(ev)->text();
        // Only the lower-case letter counts. Modifier keys give an empty text, and calling an
        // empty function would throw, so both are tested first. The key press is still passed on
        // afterwards.
        if (!text.isEmpty() && text.at(0) == QLatin1Char('q') && breakAction) breakAction();
    }
    return QWidget::eventFilter(obj, ev);
}

void SplashScreen::slotFinish(QWidget* mainWin)
{
    Q_UNUSED(mainWin);
    if (isMinimized()) showNormal();
    hide();
    // Deletion waits for the event loop, as this slot may run inside one of the widget's own
    // events. The destructor then ends the core connections.
    deleteLater();
}

void SplashScreen::showMessage(const QString& message, int alignment, const QColor& color)
{
    curMessage = message;
    curAlignment = alignment;
    curColor = color;
    // Only asks for a repaint; several messages in quick succession may end in one, showing the
    // last.
    update();
}

void SplashScreen::setBreakAction(const std::function<void(void)>& action)
{
    breakAction = action;
}

void SplashScreen::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, pixmap);
    const QRect r = rect().adjusted(5, 5, -5, -5);
    painter.setPen(curColor);
    painter.drawText(r, curAlignment, curMessage);
}

void SplashScreen::closeEvent(QCloseEvent* event)
{
    StartShutdown();
    // The window stays open, so messages remain visible while the node stops.
    event->ignore();
}

void SplashScreen::subscribeToCoreSignals()
{
    using boost::placeholders::_1;
    using boost::placeholders::_2;
    // followWallet may add to the same vector from the thread that loads a wallet.
    QMutexLocker lock(&connectionsMutex);
    coreConnections.emplace_back(uiInterface.InitMessage.connect(boost::bind(SplashInitMessage, this, _1)));
    coreConnections.emplace_back(uiInterface.ShowProgress.connect(boost::bind(SplashShowProgress, this, _1, _2)));
    coreConnections.emplace_back(
        uiInterface.SetProgressBreakAction.connect(boost::bind(SplashSetBreakAction, this, _1)));
    // Each wallet has its own progress signal, which can be connected only once the wallet exists.
    coreConnections.emplace_back(uiInterface.NotifyWalletLoaded.connect([this](CWallet* wallet) { followWallet(wallet); }));
}

void SplashScreen::followWallet(CWallet* wallet)
{
    using boost::placeholders::_1;
    using boost::placeholders::_2;
    QMutexLocker lock(&connectionsMutex);
    coreConnections.emplace_back(wallet->ShowProgress.connect(boost::bind(SplashShowProgress, this, _1, _2)));
}

void SplashScreen::unsubscribeFromCoreSignals()
{
    QMutexLocker lock(&connectionsMutex);
    // Destroying a scoped_connection disconnects it, so clearing the vector ends them all.
    coreConnections.clear();
}
