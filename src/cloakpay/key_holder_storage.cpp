/*
 * Reserves wallet keys one by one and later settles them together. AddKey puts each valid holder
 * into the list; KeepAll and ReturnAll empty it through TakeAll and then act on the holders they
 * took, so no holder is settled by both. A holder added meanwhile stays for the next call.
 */
#include "cloakpay/key_holder_storage.h"

#include "script/standard.h"
#include "util/log.h"

CReservedKeyHolder::CReservedKeyHolder(CWallet* pwallet) : reserveKey(pwallet)
{
    // Valid() reads only pubKey, so a failed reservation must leave it invalid.
    if (!reserveKey.GetReservedKey(pubKey, false)) pubKey = CPubKey();
}

CScript CReservedKeyHolder::GetScript() const { return GetScriptForDestination(pubKey.GetID()); }

std::optional<CScript> CKeyHolderStorage::AddKey(CWallet* pwallet)
{
    auto holder = std::make_unique<CReservedKeyHolder>(pwallet);
    if (!holder->Valid()) return std::nullopt;
    const CScript script = holder->GetScript();
    // Locked only now: the reservation above goes to the wallet, and the storage's lock is not
    // held across it.
    LOCK(cs_storage);
    storage.push_back(std::move(holder));
    LogPrintf("CKeyHolderStorage::%s -- storage size %lld\n", "AddKey", storage.size());
    return script;
}

std::vector<std::unique_ptr<CReservedKeyHolder>> CKeyHolderStorage::TakeAll()
{
    LOCK(cs_storage);
    std::vector<std::unique_ptr<CReservedKeyHolder>> taken;
    taken.swap(storage);
    return taken;
}

void CKeyHolderStorage::KeepAll()
{
    const std::vector<std::unique_ptr<CReservedKeyHolder>> taken = TakeAll();
    if (taken.empty()) return;
    for (const auto& holder : taken) holder->Keep();
    LogPrintf("CKeyHolderStorage::%s -- %lld keys kept\n", "KeepAll", taken.size());
}

void CKeyHolderStorage::ReturnAll()
{
    const std::vector<std::unique_ptr<CReservedKeyHolder>> taken = TakeAll();
    if (taken.empty()) return;
    for (const auto& holder : taken) holder->Return();
    LogPrintf("CKeyHolderStorage::%s -- %lld keys returned\n", "ReturnAll", taken.size());
}

size_t CKeyHolderStorage::Size() const
{
    LOCK(cs_storage);
    return storage.size();
}
