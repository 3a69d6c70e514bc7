// Key stores: where signing finds private keys, public keys and redeem scripts, and where the
// wallet keeps the scripts it watches. CKeyStore is the interface the wallet's stores derive
// from; CBasicKeyStore holds everything in memory.
//
// Locking: every store has one recursive lock, cs_KeyStore, taken inside each operation. It is
// recursive so that a derived store may hold it in an override while calling the base
// operation, and so that GetPubKey may reach an override of GetKey that takes it again.
#ifndef ZORVANE_SCRIPT_KEYSTORE_H
#define ZORVANE_SCRIPT_KEYSTORE_H

#include "key/hdchain.h"
#include "key/key.h"
#include "key/pubkey.h"
#include "primitives/script.h"
#include "script/standard.h"
#include "util/sync.h"

#include <map>
#include <set>

class CKeyStore
{
public:
    // Held inside every operation; callers may hold it around several (GetHDChain takes none).
    mutable CCriticalSection cs_KeyStore;

    virtual ~CKeyStore() {}
    CKeyStore() = default;
    CKeyStore(const CKeyStore&) = delete;
    CKeyStore& operator=(const CKeyStore&) = delete;

    // Files key under the id of pubkey; pubkey is trusted to belong to key.
    virtual bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) = 0;
    // AddKeyPubKey with the key's own public key. key must be valid (CKey::GetPubKey requires it).
    virtual bool AddKey(const CKey& key);

    virtual bool HaveKey(const CKeyID& address) const = 0;
    // False and keyOut untouched when the id is unknown.
    virtual bool GetKey(const CKeyID& address, CKey& keyOut) const = 0;
    // Replaces the content of setAddress with the ids of all private keys.
    virtual void GetKeys(std::set<CKeyID>& setAddress) const = 0;
    // The public key of a private key, else of a watch-only pay-to-key script.
    virtual bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const = 0;

    // Files a redeem script under its CScriptID; refuses one that could never be pushed.
    virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HaveCScript(const CScriptID& hash) const = 0;
    virtual bool GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const = 0;

    virtual bool AddWatchOnly(const CScript& dest) = 0;
    virtual bool RemoveWatchOnly(const CScript& dest) = 0;
    virtual bool HaveWatchOnly(const CScript& dest) const = 0;
    virtual bool HaveWatchOnly() const = 0;
};

typedef std::map<CKeyID, CKey> KeyMap;
typedef std::map<CKeyID, CPubKey> WatchKeyMap;
typedef std::map<CScriptID, CScript> ScriptMap;
typedef std::set<CScript> WatchOnlySet;

// The in-memory store. Derived stores read and change the members directly (under cs_KeyStore).
// Lookups return copies; the store owns its content and wipes its private keys on destruction.
class CBasicKeyStore : public CKeyStore
{
protected:
    KeyMap mapKeys;
    WatchKeyMap mapWatchKeys;
    ScriptMap mapScripts;
    WatchOnlySet setWatchOnly;
    CHDChain hdChain;

public:
    bool AddKeyPubKey(const CKey& key, const CPubKey& pubkey) override;
    bool HaveKey(const CKeyID& address) const override;
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    void GetKeys(std::set<CKeyID>& setAddress) const override;
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;

    // A script of more than MAX_SCRIPT_ELEMENT_SIZE (520) bytes is refused with an "ERROR: "
    // log line and false; nothing is stored.
    bool AddCScript(const CScript& redeemScript) override;
    bool HaveCScript(const CScriptID& hash) const override;
    bool GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const override;

    // Watches dest; a bare pay-to-key script also files its key in mapWatchKeys.
    bool AddWatchOnly(const CScript& dest) override;
    // Stops watching dest (no error when it was not watched) and drops its watch key.
    bool RemoveWatchOnly(const CScript& dest) override;
    bool HaveWatchOnly(const CScript& dest) const override;
    bool HaveWatchOnly() const override;

    // Copies the HD chain; true when it is set. Takes no lock: a caller racing with a change of
    // the chain holds cs_KeyStore around the call.
    virtual bool GetHDChain(CHDChain& hdChainRet) const;
};

// The key of a bare pay-to-key script: one push of a valid curve point (any push form), then
// OP_CHECKSIG, then nothing readable. False for every other script, pay-to-key-hash included.
bool ExtractPubKey(const CScript& dest, CPubKey& pubKeyOut);

// An output script reserved for a payment (mining's coinbase payee); KeepScript declares it used.
class CReserveScript
{
public:
    CScript reserveScript;
    virtual void KeepScript() {}
    CReserveScript() {}
    virtual ~CReserveScript() {}
};

#endif // ZORVANE_SCRIPT_KEYSTORE_H
