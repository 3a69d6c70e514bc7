// What the daemon's entry, start-up and the ordered shutdown ask of the masternode layer
// (masternode configuration, sporks, cache files), behind one replaceable interface.
//
// The defaults are a node built without that layer: its masternode list stays empty and no file
// of it is read or written; a spork key is only checked, by the message signer, against the
// network's spork public key. The masternode layer installs its own implementation before the
// entry parses the command line.
#ifndef ZORVANE_NODE_MASTERNODE_STARTUP_HOOKS_H
#define ZORVANE_NODE_MASTERNODE_STARTUP_HOOKS_H

#include <memory>
#include <string>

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

    // Writes the layer's four cache files; the shutdown calls it only after start-up loaded them.
    // Default: there are none.
    virtual void DumpCacheFiles();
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
