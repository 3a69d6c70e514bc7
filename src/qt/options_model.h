// OptionsModel: the settings of the graphical program that the options dialog edits, kept in
// the application's settings store (see gui_settings.h) and shown as a one-column list model of
// 27 rows. At construction it seeds missing keys with their defaults, pushes the settings that
// mirror node options into the option map unless the command line or the configuration file set
// them (those are listed in getOverriddenByCommandLine), and writes the mixing rounds, amount and
// multi-session flag into mixingClientSettings, as every later change of them does. GUI thread
// only; each call opens the store for its own duration. The application creates one, before the
// node starts.
#ifndef ZORVANE_QT_OPTIONS_MODEL_H
#define ZORVANE_QT_OPTIONS_MODEL_H

#include <QAbstractListModel>
#include <QString>

#include <string>

class QNetworkProxy;

class QSettings;

class OptionsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // resetSettings true ("-resetguisettings"): the store is emptied before it is seeded.
    explicit OptionsModel(QObject* parent = nullptr, bool resetSettings = false);

    enum OptionID {
        StartAtStartup,       // bool
        HideTrayIcon,         // bool
        MinimizeToTray,       // bool
        MapPortUPnP,          // bool
        MinimizeOnClose,      // bool
        ProxyUse,             // bool
        ProxyIP,              // QString
        ProxyPort,            // QString
        ProxyUseTor,          // bool
        ProxyIPTor,           // QString
        ProxyPortTor,         // QString
        DisplayUnit,          // FerroxUnits::Unit
        ThirdPartyTxUrls,     // QString
        Digits,               // QString
        Theme,                // QString
        Language,             // QString
        CoinControlFeatures,  // bool
        ThreadsScriptVerif,   // int
        DatabaseCache,        // qint64, megabytes
        SpendZeroConfChange,  // bool
        ShowMasternodesTab,   // bool
        ShowAdvancedCPUI,     // bool
        LowKeysWarning,       // bool
        CloakPayRounds,       // int
        CloakPayAmount,       // int, whole coins
        CloakPayMultiSession, // bool
        Listen,               // bool
        OptionIDRowCount,
    };

    void Init(bool resetSettings = false);
    // Empties the whole store (the keys other windows keep there too) and removes the
    // start-on-login entry; the settings stay reset for the rest of the run (resetSettings).
    void Reset();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The edit role's value of the row; an invalid variant for any other role or row.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Applies the row under the edit role and emits dataChanged for the index in every case. False
    // only when the start-on-login entry could not be changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // A null value does nothing.
    void setDisplayUnit(const QVariant& value);

    // The node's active IPv4 proxy as a SOCKS5 proxy; false (and no proxy) when there is none.
    bool getProxySettings(QNetworkProxy& proxy) const;

    bool isRestartRequired() const;
    void setRestartRequired(bool fRequired);

    bool getHideTrayIcon() const { return fHideTrayIcon; }
    bool getMinimizeToTray() const { return fMinimizeToTray; }
    bool getMinimizeOnClose() const { return fMinimizeOnClose; }
    int getDisplayUnit() const { return nDisplayUnit; }
    QString getThirdPartyTxUrls() const { return strThirdPartyTxUrls; }
    bool getCoinControlFeatures() const { return fCoinControlFeatures; }
    bool getShowAdvancedCPUI() const { return fShowAdvancedCPUI; }
    // "-option=value " for each node option found already set, in the order met.
    const QString& getOverriddenByCommandLine() const { return strOverriddenByCommandLine; }

    // True once the settings were reset in this run; the application clears the store again when
    // it ends.
    bool resetSettings = false;

private:
    bool fHideTrayIcon = false;
    bool fMinimizeToTray = false;
    bool fMinimizeOnClose = false;
    QString language;
    int nDisplayUnit = 0;
    QString strThirdPartyTxUrls;
    bool fCoinControlFeatures = false;
    bool fShowAdvancedCPUI = false;
    QString strOverriddenByCommandLine;

    void addOverriddenOption(const std::string& option);
    // Pushes a mirrored option; a refused push is recorded as overridden.
    void pushOption(const std::string& option, const std::string& value);
    void pushFlagOption(const std::string& option, bool value);
    // "-proxy" or "-onion": pushed from addressKey while useKey is set, else only recorded when
    // already given.
    void pushProxyOption(const std::string& option, const char* useKey, const char* addressKey);
    // The stored value of a row that writes only when changed: false (nothing written) when it
    // equals value; else true and value stored. Restart rows then flag the restart.
    bool storeIfChanged(const char* key, const QVariant& value);
    // The theme setting; none stored yet reads as the theme the program draws with.
    static QString themeName(const QSettings& settings);
    QVariant proxyPart(const char* key, bool port) const;
    bool setProxyPart(const char* key, bool port, const QString& part);

Q_SIGNALS:
    void displayUnitChanged(int unit);
    void cloakPayRoundsChanged();
    void cloakPaidAmountChanged();
    void advancedCPUIChanged(bool);
    void coinControlFeaturesChanged(bool);
    void hideTrayIconChanged(bool);
};

#endif // ZORVANE_QT_OPTIONS_MODEL_H
