/*
 * Puts the process-wide settings state back to a known start before and after a settings test. The
 * constructor cleans first, then zeroes the search counter and installs a gateway that finds
 * nothing. The destructor stops the port mapping while that gateway factory is still in place,
 * then removes the factory and cleans again. The store helpers open a fresh QSettings on each
 * call, so they need no instance and see what the model under test wrote.
 */
#include "options_ground.h"

#include "qt/desktop_helpers.h"

#include "net/port_mapping.h"
#include "net/proxy.h"
#include "util/arguments.h"
#include "wallet/mixing_client_settings.h"

#include <QSettings>

#include <limits>

std::atomic<int> OptionsGround::gatewaySearches{0};

namespace {

class NoGateway : public CPortMappingGateway
{
public:
    int FindGateway(std::string&) override
    {
        // Counted on the port mapping thread and read by the test, hence the atomic.
        ++OptionsGround::gatewaySearches;
        return 0;
    }
    int GetExternalIPAddress(std::string&) override { return 1; }
    int AddPortMapping(const std::string&, const std::string&, const std::string&) override { return 1; }
    int DeletePortMapping(const std::string&) override { return 1; }
    std::string ErrorText(int) const override { return "no gateway"; }
};

} // namespace

OptionsGround::OptionsGround()
{
    Clean();
    gatewaySearches = 0;
    SetPortMappingGatewayFactory([] { return std::make_unique<NoGateway>(); });
}

OptionsGround::~OptionsGround()
{
    SetPortMapping(false);
    SetPortMappingGatewayFactory({});
    Clean();
}

void OptionsGround::Clean()
{
    QSettings().clear();
    GUIUtil::setStartOnLogin(false);
    // Walks a snapshot, so removing options does not disturb the loop.
    for (const auto& option : GetArgMapSnapshot()) ForceRemoveArg(option.first);
    ResetProxiesForTesting();
    mixingClientSettings.nRounds = DEFAULT_MIXING_ROUNDS;
    mixingClientSettings.nAmount = DEFAULT_MIXING_AMOUNT;
    mixingClientSettings.fCloakPayMultiSession = false;
    mixingClientSettings.nGuiBlockCount = std::numeric_limits<int>::max();
}

QMap<QString, QString> OptionsGround::StoreSnapshot()
{
    const QSettings settings;
    QMap<QString, QString> snapshot;
    for (const QString& key : settings.allKeys()) snapshot[key] = settings.value(key).toString();
    return snapshot;
}

void OptionsGround::Store(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }

QString OptionsGround::Stored(const QString& key) { return QSettings().value(key).toString(); }
