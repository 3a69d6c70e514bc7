// What the daemon's entry, start-up and the ordered shutdown ask of the masternode layer
// (masternode configuration, sporks, the local masternode, cache files, its validation listener)
// and of the mixing layer, behind one replaceable interface.
//
// The defaults are a node built without those layers: the masternode list stays empty and no file
// of it is read or written; a spork key is only checked, by the message signer, against the
// network's spork public key; the local masternode's keys are kept here and nothing uses them;
// there is no listener, no mixing denomination and no mixing thread. The masternode layer
// installs its own implementation before the entry parses the command line.
#ifndef ZORVANE_NODE_MASTERNODE_STARTUP_HOOKS_H
#define ZORVANE_NODE_MASTERNODE_STARTUP_HOOKS_H

#include "key/key.h"
#include "key/pubkey.h"

#include <memory>
#include <string>
#include <vector>

class CConnman;
class CValidationInterface;

namespace boost {
class thread_group;
}

// The collateral output of one "masternode.conf" entry, as its texts stand in the file.
struct CMasternodeCollateral {
    std::string strTxHash;
    std::string strOutputIndex;
};

class CMasternodeStartupHooks
{
public:
    virtual ~CMasternodeStartupHooks() = default;

    // Reads "masternode.conf" into the layer's list; false with strError filled for a line it
    // cannot take. Requires a selected network. Default: the list stays empty, no file is
    // touched, true.
    virtual bool ReadMasternodeConfig(std::string& strError);

    // The spork signer's self test (-sporkkey): true when the key text signs a test message that
    // the selected network's spork public key verifies. Requires a started signing context and a
    // live verification handle. Default: that test alone, by the message signer; the key is not
    // kept, since nothing signs sporks without the layer.
    virtual bool SetSporkPrivKey(const std::string& strKey);

    // Start-up step 6: the layer's validation listener over connman, which start-up registers
    // with the event hub. Default: there is none (null).
    virtual std::unique_ptr<CValidationInterface> CreateNotificationInterface(CConnman* connman);

    // Start-up step 11 ("-masternode"): the local masternode's key pair, decoded from
    // "-masternodeprivkey". Default: kept here (LocalMasternodePubKey).
    virtual void SetLocalMasternodeKeys(const CKey& key, const CPubKey& pubKey);
    // The collateral outputs of the "masternode.conf" entries, in file order. Default: none.
    virtual std::vector<CMasternodeCollateral> ConfiguredCollaterals() const;
    // Fills the standard mixing denominations. Default: there are none.
    virtual void InitDenominations();
    // Reads the four cache files into their objects; false after the reason was shown through
    // InitError (a damaged file), true otherwise. Default: there are none; nothing is read, true.
    virtual bool LoadCacheFiles();
    // Hands the current chain tip to the layer's listeners. Default: there are none.
    virtual void SendInitialTip();
    // Adds the mixing maintenance thread and the server (on a masternode) or client thread to the
    // group, each on connman. Default: no mixing, no thread.
    virtual void StartMixingThreads(boost::thread_group& threadGroup, CConnman* connman);

    // Writes the layer's four cache files; the shutdown calls it only after start-up loaded them.
    // Default: there are none.
    virtual void DumpCacheFiles();

    // The public key last given to the default SetLocalMasternodeKeys (invalid before).
    CPubKey LocalMasternodePubKey() const { return pubKeyMasternode; }

private:
    CKey keyMasternode;
    CPubKey pubKeyMasternode;
};

// Installs the layer's implementation; null brings back the defaults. Meant for start-up and
// tests, before the entry runs.
void SetMasternodeStartupHooks(std::shared_ptr<CMasternodeStartupHooks> hooks);
// The installed implementation (the defaults when none is).
std::shared_ptr<CMasternodeStartupHooks> MasternodeLayer();

// The default spork-key test of SetSporkPrivKey against the given public key (hex of its bytes):
// the key text must decode (a private key of the selected network), sign the text "000" and
// the signature must verify under that public key.
bool SporkKeyMatches(const std::string& strKey, const std::string& strPubKeyHex);

#endif // ZORVANE_NODE_MASTERNODE_STARTUP_HOOKS_H
