// The main window's status bar, synchronisation display, tray icon, messages, progress dialog
// and drops.
#include "qt/ferrox_gui.h"

#include "chainparams/chainparams.h"
#include "masternode/masternode_sync.h"
#include "mining/masternode_mining_hooks.h"
#include "qt/desktop_helpers.h"
#include "qt/clickable_widgets.h"
#include "qt/client_model.h"
#include "qt/ferrox_units.h"
#include "qt/modal_overlay.h"
#include "qt/network_style.h"
#include "qt/notificator.h"
#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/progress_dialog_steps.h"
#include "qt/rpc_console.h"
#include "qt/text_format.h"
#include "qt/unit_display_control.h"
#include "qt/wallet_frame.h"
#include "util/shutdown.h"
#include "util/time.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int STATUSBAR_ICONSIZE = 16;
constexpr int SPINNER_FRAMES = 36;
// Progress fractions from 0 to 1 are scaled to this integer range. It fits a 32-bit int and leaves
// enough steps for a bar that moves very slowly.
constexpr int PROGRESS_BAR_MAX = 1000000000;
// Estimated missing headers up to this count leave the label's text alone; 25 is the first value
// that replaces it.
constexpr int HEADER_LAG_SHOWN = 24;
constexpr int OVERLAY_RECENT_TIP_SECS = 1500;

// Style bits the window reads from the core's messages.
constexpr unsigned int STYLE_ICON_WARNING = 0x1;
constexpr unsigned int STYLE_ICON_ERROR = 0x2;
// Cuts the button bits out of a style, so that the icon and modal bits never reach QMessageBox as
// buttons.
constexpr unsigned int STYLE_BUTTON_MASK = 0x7FD4400;
constexpr unsigned int STYLE_MODAL = 0x10000000;
// This and STYLE_ERROR combine the modal bit, one icon bit and 0x400, which is QMessageBox::Ok.
// message() compares them with the whole style, so one extra bit (such as the secure bit, which
// ThreadSafeMessageBox clears) would lose the default caption.
constexpr unsigned int STYLE_WARNING = 0x10000401;
constexpr unsigned int STYLE_ERROR = 0x10000402;

// The theme is read on each call, so an indicator takes over a changed theme only when its icon is
// next set.
QString ThemedFile(const QString& name)
{
    return QStringLiteral(":/icons/") + GUIUtil::getThemeName() + QLatin1Char('/') + name;
}

int ProgressBarValue(double fraction)
{
    // Adding 0.5 makes the truncating cast round to the nearest step for fractions that are not
    // negative: 0.25 gives 250000000. The fraction must stay near 0 to 1, since a value above
    // about 2.14 would not fit an int.
    return static_cast<int>(fraction * PROGRESS_BAR_MAX + 0.5);
}

QString NoBreak(const QString& tooltip)
{
    // Qt wraps rich-text tool tips at a width of its own; with this tag the lines break only at
    // the <br> marks the callers insert.
    return QStringLiteral("<nobr>") + tooltip + QStringLiteral("</nobr>");
}

} // namespace

void FerroxGUI::createTrayIcon(const NetworkStyle* networkStyle)
{
    // ThreadSafeMessageBox queues message() by name with a bool* argument. Qt can only store an
    // argument of a registered type in a queued call, so without this line those notifications
    // would not be delivered.
    qRegisterMetaType<bool*>("bool*");
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setToolTip(tr("Zorvane client") + QLatin1Char(' ') + networkStyle->getTitleAddText());
    trayIcon->setIcon(networkStyle->getTrayAndWindowIcon());
    // Stays hidden until setClientModel has read the user's option.
    trayIcon->hide();
    notificator = new Notificator(trayIcon, this);
}

void FerroxGUI::createStatusBar()
{
    statusBar()->setSizeGripEnabled(false);
    auto* frameBlocks = new QFrame(this);
    frameBlocks->setContentsMargins(0, 0, 0, 0);
    frameBlocks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(frameBlocks);
    layout->setContentsMargins(3, 0, 3, 0);
    layout->setSpacing(3);

    // The wallet indicators are created in both modes but laid out only in wallet mode. Code such
    // as setClientModel can therefore use unitDisplayControl without asking for the mode.
    unitDisplayControl = new UnitDisplayStatusBarControl(platformStyle);
    labelWalletEncryptionIcon = new QLabel();
    labelWalletHDStatusIcon = new QLabel();
    labelConnectionsIcon = new GUIUtil::ClickableLabel();
    labelBlocksIcon = new GUIUtil::ClickableLabel();
    labelWalletEncryptionIcon->setObjectName(QStringLiteral("encryptionIndicator"));
    labelWalletHDStatusIcon->setObjectName(QStringLiteral("hdIndicator"));
    labelConnectionsIcon->setObjectName(QStringLiteral("connectionsIndicator"));
    labelBlocksIcon->setObjectName(QStringLiteral("blocksIndicator"));
    if (enableWallet) {
        layout->addStretch();
        layout->addWidget(unitDisplayControl);
        layout->addStretch();
        layout->addWidget(labelWalletEncryptionIcon);
        layout->addWidget(labelWalletHDStatusIcon);
    }
    layout->addStretch();
    layout->addWidget(labelConnectionsIcon);
    layout->addStretch();
    layout->addWidget(labelBlocksIcon);
    layout->addStretch();

    // Both hidden until the synchronisation display has something to show.
    progressBarLabel = new QLabel();
    progressBarLabel->setObjectName(QStringLiteral("progressLabel"));
    progressBarLabel->setVisible(false);
    progressBar = new GUIUtil::ClickableProgressBar();
    progressBar->setObjectName(QStringLiteral("syncProgressBar"));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setVisible(false);
    const QString styleName = QApplication::style()->metaObject()->className();
    if (styleName == QLatin1String("QWindowsStyle") || styleName == QLatin1String("QWindowsXPStyle")) {
        progressBar->setStyleSheet(QStringLiteral(
            "QProgressBar { background-color: #F8F8F8; border: 1px solid grey; border-radius: 7px; padding: 1px; "
            "text-align: center; } QProgressBar::chunk { background: QLinearGradient(x1: 0, y1: 0, x2: 1, y2: 0, "
            "stop: 0 #00CCFF, stop: 1 #33CCFF); border-radius: 7px; margin: 0px; }"));
    }
    // Widgets added this way are covered while the status bar shows a temporary message; the
    // permanent ones on the right stay visible. This is why the synchronisation slots call
    // clearMessage() first.
    statusBar()->addWidget(progressBarLabel);
    statusBar()->addWidget(progressBar);
    statusBar()->addPermanentWidget(frameBlocks);
}

// Attaching runs in a fixed order: tray menu, connection indicator, block state, synchronisation
// stage, then the debug window, the wallet frame and the options. The current values are shown by
// direct calls, because the model's signals only bring later changes.
void FerroxGUI::setClientModel(ClientModel* model)
{
    clientModel = model;
    if (!model) {
        toggleHideAction->setEnabled(false);
        if (trayIconMenu) trayIconMenu->clear();
        rpcConsole->setClientModel(nullptr);
        if (walletFrame) walletFrame->setClientModel(nullptr);
        return;
    }
    if (trayIcon) {
        if (!trayIconMenu) trayIconMenu = new QMenu(this);
        trayIcon->setContextMenu(trayIconMenu);
        // The menu is reused when a model is set again; clearing it first keeps its entries from
        // appearing twice.
        trayIconMenu->clear();
        fillTrayIconMenu();
        // A second connection would call toggleHidden() twice for one click, and the window would
        // end as it began. UniqueConnection rules that out.
        connect(trayIcon, &QSystemTrayIcon::activated, this, &FerroxGUI::trayIconActivated, Qt::UniqueConnection);
    }
    toggleHideAction->setEnabled(true);
    updateConnectionsIcon();
    connect(model, &ClientModel::numConnectionsChanged, this, &FerroxGUI::setNumConnections);
    connect(model, &ClientModel::networkActiveChanged, this, &FerroxGUI::setNetworkActive);

    // The overlay learns the best known header before setNumBlocks gives it the first tip.
    modalOverlay->setKnownBestHeight(model->getHeaderTipHeight(), QDateTime::fromTime_t(model->getHeaderTipTime()));
    setNumBlocks(model->getNumBlocks(), model->getLastBlockDate(), model->getVerificationProgress(nullptr), false);
    connect(model, &ClientModel::numBlocksChanged, this, &FerroxGUI::setNumBlocks);
    connect(model, &ClientModel::additionalDataSyncProgressChanged, this, &FerroxGUI::setAdditionalDataSyncProgress);
    // message() is overloaded; this picks the form without the answer pointer, as the signal
    // carries only three arguments.
    connect(model, &ClientModel::message, this, qOverload<const QString&, const QString&, unsigned int>(&FerroxGUI::message));
    connect(model, &ClientModel::showProgress, this, &FerroxGUI::showProgress);
    // Must follow setNumBlocks: past the waiting stage it replaces the label text and tool tip set
    // there, and once finished it hides the label and bar.
    showCurrentSyncStage();

    rpcConsole->setClientModel(model);
    if (walletFrame) walletFrame->setClientModel(model);

    OptionsModel* options = model->getOptionsModel();
    unitDisplayControl->setOptionsModel(options);
    if (options) {
        connect(options, &OptionsModel::hideTrayIconChanged, this, &FerroxGUI::setTrayIconVisible);
        setTrayIconVisible(options->getHideTrayIcon());
    }
}

void FerroxGUI::setIndicatorIcon(QLabel* label, const QIcon& icon, const QString& name)
{
    label->setPixmap(icon.pixmap(STATUSBAR_ICONSIZE, STATUSBAR_ICONSIZE));
    // The name of what the indicator shows, for a reader of the widget tree.
    label->setProperty("iconName", name);
}

void FerroxGUI::setNumConnections(int /*count*/)
{
    // The signal's value is ignored here and in setNetworkActive. Both read the model again, so
    // icon and tool tip come from its present state even if a signal arrives late.
    updateConnectionsIcon();
}

void FerroxGUI::setNetworkActive(bool /*networkActive*/)
{
    updateConnectionsIcon();
}

void FerroxGUI::updateConnectionsIcon()
{
    // Without a model the count is 0 and the branch below shows the network as disabled.
    const int count = clientModel ? clientModel->getNumConnections(3) : 0;
    QString icon;
    // The steps are 0, 1 to 3, 4 to 6, 7 to 9, and 10 or more. Five connections, for example, give
    // connect_2.
    if (count <= 0) {
        icon = QStringLiteral("connect_0");
    } else if (count < 4) {
        icon = QStringLiteral("connect_1");
    } else if (count < 7) {
        icon = QStringLiteral("connect_2");
    } else if (count < 10) {
        icon = QStringLiteral("connect_3");
    } else {
        icon = QStringLiteral("connect_4");
    }
    if (clientModel && clientModel->getNetworkActive()) {
        labelConnectionsIcon->setToolTip(tr("%n active connection(s) to Zorvane network", "", count));
    } else {
        labelConnectionsIcon->setToolTip(tr("Network activity disabled"));
        // Replaces the icon chosen by count, so connections that are still closing do not make a
        // disabled network look active.
        icon = QStringLiteral("network_disabled");
    }
    setIndicatorIcon(labelConnectionsIcon, platformStyle->SingleColorIcon(ThemedFile(icon)), icon);
}

void FerroxGUI::setSpinnerIcon()
{
    // The number is padded to three digits to match the resource names: frame 7 is "spinner-007".
    // After frame 35 the count returns to 0.
    const QString frame = QStringLiteral("spinner-%1").arg(spinnerFrame, 3, 10, QLatin1Char('0'));
    setIndicatorIcon(labelBlocksIcon, platformStyle->SingleColorIcon(QStringLiteral(":/movies/") + frame), frame);
    spinnerFrame = (spinnerFrame + 1) % SPINNER_FRAMES;
}

void FerroxGUI::setSyncToolTip(const QString& tooltip)
{
    const QString wrapped = NoBreak(tooltip);
    labelBlocksIcon->setToolTip(wrapped);
    progressBarLabel->setToolTip(wrapped);
    progressBar->setToolTip(wrapped);
}

void FerroxGUI::setNumBlocks(int count, const QDateTime& blockDate, double nVerificationProgress, bool headers)
{
    // The overlay is told before any of the returns below, so header updates reach it even when
    // the status bar ignores them or changes only its label.
    if (modalOverlay) {
        if (headers) {
            modalOverlay->setKnownBestHeight(count, blockDate);
        } else {
            modalOverlay->tipUpdate(count, blockDate, nVerificationProgress);
        }
    }
    if (!clientModel) return;
    statusBar()->clearMessage();

    // For header updates, the network source at most changes the label and no source changes
    // nothing; both return here. Header updates during a reindex or a read from disk go on to the
    // full display below.
    switch (clientModel->getBlockSource()) {
    case BlockSource::BLOCK_SOURCE_REINDEX: progressBarLabel->setText(tr("Reindexing blocks on disk...")); break;
    case BlockSource::BLOCK_SOURCE_DISK:
        progressBarLabel->setText(headers ? tr("Indexing blocks on disk...") : tr("Processing blocks on disk..."));
        break;
    case BlockSource::BLOCK_SOURCE_NETWORK:
        if (headers) {
            updateHeaderSyncLabel();
            return;
        }
        progressBarLabel->setText(tr("Synchronizing with network..."));
        // Runs after the general text is set, because it overwrites that text only when the
        // headers are far behind.
        updateHeaderSyncLabel();
        break;
    case BlockSource::BLOCK_SOURCE_NONE:
        if (headers) return;
        progressBarLabel->setText(tr("Connecting to peers..."));
        break;
    }

    QString tooltip = tr("Processed %n block(s) of transaction history.", "", count);
    // Negative when the block's time lies ahead of the local clock; such a tip counts as recent
    // below.
    const qint64 secs = blockDate.secsTo(QDateTime::currentDateTime());

    if (enableWallet && modalOverlay) {
        // A tip 1499 seconds old puts the overlay away, one of 1500 seconds takes the other
        // branch. Node-only mode does neither.
        if (secs < OVERLAY_RECENT_TIP_SECS) {
            modalOverlay->showHide(true, true);
            modalOverlay->hideForever();
        } else {
            modalOverlay->showHide(false, false);
        }
    }

    // Only up to this stage do blocks drive the bar. Later setAdditionalDataSyncProgress owns it,
    // and a new block changes just the label text and the tool tip.
    if (syncTracker.GetStage() <= MASTERNODE_SYNC_WAITING) {
        const QString timeBehind = GUIUtil::formatTimeBehind(secs);
        progressBarLabel->setVisible(true);
        progressBar->setFormat(tr("%1 behind").arg(timeBehind));
        // The maximum has to be set before the value: QProgressBar ignores a value outside its
        // range, and the default maximum is 100.
        progressBar->setMaximum(PROGRESS_BAR_MAX);
        progressBar->setValue(ProgressBarValue(nVerificationProgress));
        progressBar->setVisible(true);
        tooltip = tr("Catching up...") + QStringLiteral("<br>") + tooltip;
        // The spinner turns only when the height has changed, so repeated notices for the same
        // block leave it still.
        if (count != prevBlocks) setSpinnerIcon();
        prevBlocks = count;
        if (walletFrame) walletFrame->showOutOfSyncWarning(true);
        tooltip += QStringLiteral("<br>") + tr("Last received block was generated %1 ago.").arg(timeBehind) +
                   QStringLiteral("<br>") + tr("Transactions after this will not yet be visible.");
    }
    setSyncToolTip(tooltip);
}

void FerroxGUI::updateHeaderSyncLabel()
{
    // Called only from setNumBlocks after its null check, so clientModel is set here.
    const int64_t behind = GetTimeSeconds() - clientModel->getHeaderTipTime();
    // Estimates the missing headers from the age of the newest one. With a spacing of 60 seconds,
    // a header 6000 seconds old means about 100 are missing; at height 900 the label then shows
    // 900 of 1000, or 90.0%.
    const int estimate = static_cast<int>(behind / Params().GetConsensus().nPowTargetSpacing);
    if (estimate > HEADER_LAG_SHOWN) {
        const int height = clientModel->getHeaderTipHeight();
        progressBarLabel->setText(
            tr("Syncing Headers (%1%)...").arg(QString::number(100.0 / (height + estimate) * height, 'f', 1)));
    }
}

void FerroxGUI::setAdditionalDataSyncProgress(double nSyncProgress)
{
    // The stage comes from the global tracker and only the figure from the argument, so a late
    // notice is shown under the stage that holds now.
    if (!clientModel) return;
    const int stage = syncTracker.GetStage();
    if (stage <= MASTERNODE_SYNC_WAITING) {
        // A negative progress is the initial stage's: the synchronisation starts over (a reset),
        // so the window shows the catching-up display again without waiting for the next block.
        if (nSyncProgress < 0) {
            setNumBlocks(clientModel->getNumBlocks(), clientModel->getLastBlockDate(),
                         clientModel->getVerificationProgress(nullptr), false);
        }
        return;
    }
    statusBar()->clearMessage();
    // Past the chain's catching up, also when the tracker went straight on to FINISHED.
    if (walletFrame) walletFrame->showOutOfSyncWarning(false);
    QString tooltip = tr("Up to date") + QStringLiteral(".<br>");
    if (stage == MASTERNODE_SYNC_FINISHED) {
        // setNumBlocks does not show the label and bar again at this stage; they come back only
        // when the tracker returns to an earlier one.
        progressBarLabel->setVisible(false);
        progressBar->setVisible(false);
        setIndicatorIcon(labelBlocksIcon, QIcon(ThemedFile(QStringLiteral("synced"))), QStringLiteral("synced"));
    } else {
        setSpinnerIcon();
        progressBar->setFormat(tr("Synchronizing additional data: %p%"));
        progressBar->setMaximum(PROGRESS_BAR_MAX);
        progressBar->setValue(ProgressBarValue(nSyncProgress));
        progressBarLabel->setVisible(true);
        progressBar->setVisible(true);
    }
    const QString status = QString::fromStdString(CMasternodeSync::GetSyncStatusText(stage));
    // Set for the finished stage too, where the label is hidden; the same text also opens the tool
    // tip.
    progressBarLabel->setText(status);
    setSyncToolTip(status + QStringLiteral("<br>") + tooltip);
}

void FerroxGUI::showCurrentSyncStage()
{
    if (!clientModel) return;
    const int stage = syncTracker.GetStage();
    // The notice of the finish carries 1.0, not the stage's figure.
    setAdditionalDataSyncProgress(stage == MASTERNODE_SYNC_FINISHED ? 1.0 : syncTracker.GetProgress());
}

void FerroxGUI::setEncryptionStatus(int status)
{
    struct Row {
        const char* icon;
        const char* tooltip;
        bool unlockVisible;
        bool lockVisible;
    };
    // The rows belong to states 1 to 3; state 0, not encrypted, is handled before the lookup.
    // State 2 reads rows[1]: an open lock with both actions visible, since a wallet unlocked for
    // mixing only can still be unlocked fully or locked. QT_TR_NOOP only marks the texts for
    // translation; tr() translates them when they are shown.
    static const Row rows[] = {
        {"lock_closed", QT_TR_NOOP("Wallet is <b>encrypted</b> and currently <b>locked</b>"), true, false},
        {"lock_open", QT_TR_NOOP("Wallet is <b>encrypted</b> and currently <b>unlocked</b> for mixing only"), true, true},
        {"lock_open", QT_TR_NOOP("Wallet is <b>encrypted</b> and currently <b>unlocked</b>"), false, true},
    };
    // An unknown state leaves the indicator and actions as they were, and keeps the index below
    // within the three rows. A new state needs a row and a new upper limit here.
    if (status < 0 || status > 3) return;
    const bool encrypted = status != 0;
    labelWalletEncryptionIcon->setVisible(encrypted);
    encryptWalletAction->setChecked(encrypted);
    changePassphraseAction->setEnabled(encrypted);
    // An encrypted wallet shows the action checked but disabled, so encryption cannot be started
    // from it again.
    encryptWalletAction->setEnabled(!encrypted);
    if (!encrypted) {
        unlockWalletAction->setVisible(false);
        lockWalletAction->setVisible(false);
        return;
    }
    const Row& row = rows[status - 1];
    const QString icon = QLatin1String(row.icon);
    setIndicatorIcon(labelWalletEncryptionIcon, QIcon(ThemedFile(icon)), icon);
    labelWalletEncryptionIcon->setToolTip(tr(row.tooltip));
    unlockWalletAction->setVisible(row.unlockVisible);
    lockWalletAction->setVisible(row.lockVisible);
}

void FerroxGUI::setHDStatus(int hdEnabled)
{
    const QString icon = hdEnabled ? QStringLiteral("hd_enabled") : QStringLiteral("hd_disabled");
    setIndicatorIcon(labelWalletHDStatusIcon, platformStyle->SingleColorIcon(ThemedFile(icon)), icon);
    labelWalletHDStatusIcon->setToolTip(hdEnabled ? tr("HD key generation is <b>enabled</b>")
                                                  : tr("HD key generation is <b>disabled</b>"));
    labelWalletHDStatusIcon->setEnabled(hdEnabled);
}

void FerroxGUI::showModalOverlay()
{
    // The second condition lets the user close an overlay that is still open after the bar has
    // gone.
    if (modalOverlay && (progressBar->isVisible() || modalOverlay->isLayerVisible())) modalOverlay->toggleVisibility();
}

bool FerroxGUI::eventFilter(QObject* object, QEvent* event)
{
    // Hover texts of menus must not overwrite the synchronisation display.
    if (event->type() == QEvent::StatusTip && (progressBarLabel->isVisible() || progressBar->isVisible())) return true;
    return QMainWindow::eventFilter(object, event);
}

void FerroxGUI::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends no drop for a drag that was not accepted on entry, so this decides what reaches
    // dropEvent.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void FerroxGUI::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        // Several dropped items give one signal each, in the order of the list.
        for (const QUrl& url : event->mimeData()->urls()) Q_EMIT receivedURI(url.toString());
    }
    event->acceptProposedAction();
}

void FerroxGUI::setTrayIconVisible(bool fHideTrayIcon)
{
    // The argument has the option's sense, not the method's: true hides the icon.
    if (trayIcon) trayIcon->setVisible(!fHideTrayIcon);
}

void FerroxGUI::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) toggleHidden();
}

namespace {

// The box's answer; a termination signal closes it unanswered (NoButton), on whatever event loop
// the program is then, the ordered shutdown's included.
int ExecUntilTerminated(QMessageBox& box)
{
    // exec() runs an event loop of its own, in which this timer fires, so the flag is noticed
    // within about 100 ms. Being local, the timer stops when the box returns.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &box, [&box] {
        if (fTerminationRequested) box.done(QMessageBox::NoButton);
    });
    poll.start(100);
    return box.exec();
}

} // namespace

void FerroxGUI::message(const QString& title, const QString& message, unsigned int style, bool* ret)
{
    QString caption = tr("Zorvane");
    QString type;
    // A title from the caller wins over the default word. Without one, STYLE_ERROR gives "Zorvane
    // - Error", and a style that equals none of the three leaves the bare name.
    if (!title.isEmpty()) {
        type = title;
    } else if (style == STYLE_ERROR) {
        type = tr("Error");
    } else if (style == STYLE_WARNING) {
        type = tr("Warning");
    } else if (style == 0) {
        type = tr("Information");
    }
    if (!type.isEmpty()) caption += QStringLiteral(" - ") + type;

    QMessageBox::Icon icon = QMessageBox::Information;
    Notificator::Class cls = Notificator::Information;
    // The error bit is tested first, so a style with both icon bits is shown as an error.
    if (style & STYLE_ICON_ERROR) {
        icon = QMessageBox::Critical;
        cls = Notificator::Critical;
    } else if (style & STYLE_ICON_WARNING) {
        icon = QMessageBox::Warning;
        cls = Notificator::Warning;
    }

    if (style & STYLE_MODAL) {
        // The program ends: nobody is left to answer.
        if (fTerminationRequested) {
            if (ret) *ret = false;
            return;
        }
        QMessageBox::StandardButtons buttons = QMessageBox::StandardButtons(style & STYLE_BUTTON_MASK);
        // A style may carry no button bits: ThreadSafeMessageBox removes them from a question that
        // nobody waits for, which then gets Ok alone.
        if (buttons == 0) buttons = QMessageBox::Ok;
        // The box is a child of this window, so the window is brought up first.
        showNormalIfMinimized(false);
        QMessageBox box(icon, caption, message, buttons, this);
        // Blocks the caller but not the GUI: other slots, detectShutdown and message() itself
        // included, can run before the answer comes.
        const int answer = ExecUntilTerminated(box);
        // Any other button counts as a refusal, and so does the NoButton of a termination.
        if (ret) *ret = answer == QMessageBox::Ok;
    } else {
        notificator->notify(cls, caption, message);
    }
}

QString FerroxGUI::transactionNoticeText(const QString& date, int unit, const CAmount& amount, const QString& type,
                                         const QString& address, const QString& label)
{
    // Each value is put into its own piece before the pieces are joined, so a "%1" inside a label
    // or address is not taken for a placeholder.
    QString text = tr("Date: %1\n").arg(date) +
                   tr("Amount: %1\n").arg(FerroxUnits::formatWithUnit(unit, amount, true)) + tr("Type: %1\n").arg(type);
    // The label takes precedence; the address appears only without one, and with neither the line
    // is left out.
    if (!label.isEmpty()) {
        text += tr("Label: %1\n").arg(label);
    } else if (!address.isEmpty()) {
        text += tr("Address: %1\n").arg(address);
    }
    return text;
}

QString FerroxGUI::transactionNoticeTitle(const CAmount& amount)
{
    // An amount of exactly 0 counts as incoming.
    return amount < 0 ? tr("Sent transaction") : tr("Incoming transaction");
}

void FerroxGUI::incomingTransaction(const QString& date, int unit, const CAmount& amount, const QString& type,
                                    const QString& address, const QString& label)
{
    // Style 0 has no modal bit, so this ends as an information notification and never blocks.
    message(transactionNoticeTitle(amount), transactionNoticeText(date, unit, amount, type, address, label), 0);
}

void FerroxGUI::showProgress(const QString& title, int nProgress)
{
    // progressDialog is a QPointer and turns null when its dialog is deleted, so no stale pointer
    // is left for the next step.
    ShowProgressStep(progressDialog, title, nProgress);
}

namespace {

// Quitting closes every box still open. A stop that a failure forced waits until the user has
// read why: its reason's box, and any other box still open (a payment that was not sent).
bool MayQuitForShutdown()
{
    // Checked apart from the open boxes, because a report posted by ThreadSafeMessageBox is
    // pending before its box appears, when activeModalWidget() cannot see it yet.
    if (FailureReportsPending()) return false;
    // A shutdown without a failure does not wait for open boxes.
    return !FailureExitRequested() || QApplication::activeModalWidget() == nullptr;
}

} // namespace

void FerroxGUI::detectShutdown()
{
    // Returning here or below only postpones the matter: the next poll asks again.
    if (!ShutdownRequested()) return;
    // A termination signal ends the program whatever is still to be read; the boxes close.
    if (!fTerminationRequested && !MayQuitForShutdown()) return;
    if (rpcConsole) rpcConsole->hide();
    Q_EMIT quitRequested();
}
