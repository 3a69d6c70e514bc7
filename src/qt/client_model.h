// ClientModel: the graphical program's one view of the running node. Getters run on the GUI thread
// and take cs_main or the pool's lock themselves, never both; the connection manager's counters
// take its own locks. The handlers it connects to uiInterface run on core threads: they touch only
// the atomic header caches and the throttle stamps and reach the model by queued calls with copied
// arguments, so every signal of the model is emitted on the GUI thread. The connections are cut
// first thing in the destructor, so nothing is posted to a deleted model. The application deletes
// the model before any shutdown stage runs.
#ifndef ZORVANE_QT_CLIENT_MODEL_H
#define ZORVANE_QT_CLIENT_MODEL_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <cstdint>
#include <vector>

class BanTableModel;
class CBlockIndex;
class OptionsModel; // the settings model; the client model only keeps and hands out the pointer
class PeerTableModel;
class QTimer;

enum class BlockSource {
    BLOCK_SOURCE_NONE = 0,
    BLOCK_SOURCE_REINDEX = 1,
    BLOCK_SOURCE_DISK = 2,
    BLOCK_SOURCE_NETWORK = 3,
};

// Poll interval of the model and the peer table, and the least spacing of forwarded tip notices
// during the initial download (milliseconds).
inline constexpr int MODEL_UPDATE_DELAY = 250;

// The process start, seconds since 1970, set before main runs.
extern const int64_t nClientStartupTime;

// The clock of the tip-notice throttle, in milliseconds: the wall clock unless a test set one
// (0 goes back to the wall clock).
void SetModelNoticeClockForTesting(int64_t nMillis);

class ClientModel : public QObject
{
    Q_OBJECT

public:
    explicit ClientModel(OptionsModel* optionsModel, QObject* parent = nullptr);
    ~ClientModel() override;

    OptionsModel* getOptionsModel() const { return optionsModel; }
    PeerTableModel* getPeerTableModel() const { return peerTableModel; }
    BanTableModel* getBanTableModel() const { return banTableModel; }

    // flags: 1 inbound, 2 outbound, 3 all; any other value counts nothing.
    int getNumConnections(unsigned int flags = 3) const;
    int getNumBlocks() const;
    int getHeaderTipHeight() const;
    int64_t getHeaderTipTime() const;
    QDateTime getLastBlockDate() const;
    // Null: the active tip (under cs_main). 0 without any block.
    double getVerificationProgress(const CBlockIndex* pindex) const;
    bool inInitialBlockDownload() const;
    BlockSource getBlockSource() const;
    long getMempoolSize() const;
    size_t getMempoolDynamicUsage() const;
    quint64 getTotalBytesRecv() const;
    quint64 getTotalBytesSent() const;
    bool getNetworkActive() const;
    void setNetworkActive(bool active);
    QString getStatusBarWarnings() const;
    QString getMasternodeCountString() const;

    QString formatFullVersion() const;
    QString formatSubVersion() const;
    QString clientName() const;
    QString formatClientStartupTime() const;
    QString dataDir() const;

    // Written by the core's tip handlers and by the header getters; -1 means not cached.
    mutable std::atomic<int> cachedBestHeaderHeight{-1};
    mutable std::atomic<int64_t> cachedBestHeaderTime{-1};

Q_SIGNALS:
    void numConnectionsChanged(int count);
    void strMasternodesChanged(const QString& text);
    void numBlocksChanged(int count, const QDateTime& blockDate, double nVerificationProgress, bool header);
    void additionalDataSyncProgressChanged(double nSyncProgress);
    void mempoolSizeChanged(long count, size_t mempoolSizeInBytes);
    void networkActiveChanged(bool networkActive);
    void alertsChanged(const QString& warnings);
    void bytesChanged(quint64 totalBytesIn, quint64 totalBytesOut);
    void message(const QString& title, const QString& text, unsigned int style);
    void showProgress(const QString& title, int nProgress);

public Q_SLOTS:
    void updateTimer();
    void updateMnTimer();
    void updateNumConnections(int numConnections);
    void updateNetworkActive(bool networkActive);
    void updateAlert(const QString& hash, int status);
    void updateBanlist();

private:
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();
    // Stores the header's height and time when a best header exists; takes cs_main.
    void fillHeaderCaches() const;

    OptionsModel* optionsModel;
    PeerTableModel* peerTableModel;
    QString cachedMasternodeCountString;
    BanTableModel* banTableModel;
    QTimer* pollTimer;
    QTimer* pollMnTimer;
    std::vector<boost::signals2::connection> coreConnections;
};

#endif // ZORVANE_QT_CLIENT_MODEL_H
