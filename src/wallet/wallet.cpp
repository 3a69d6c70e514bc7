/*
 * Defines the wallet pointer, construction and small lookups, and keeps the feature version at or
 * below its allowed maximum. Raising or loading a version pushes the maximum up with it. A new
 * maximum below the current version is refused.
 */
#include "wallet/wallet.h"

#include "util/log.h"

std::unique_ptr<CWallet> pwalletMain;

CWallet::CWallet() : fHasFile(false) {}

CWallet::CWallet(const std::string& strWalletFileIn) : fHasFile(true), strFileName(strWalletFileIn) {}

CWallet::~CWallet() { pwalletdbEncryption.reset(); }

int CWallet::GetVersion() const
{
    LOCK(cs_wallet);
    return nFeatureVersion;
}

bool CWallet::SetMinVersion(WalletFeature nVersion, CWalletDB* pwalletdbIn, bool fExplicit)
{
    LOCK(cs_wallet);
    if (nFeatureVersion >= nVersion) return true;

    int nNewVersion = nVersion;
    // With a maximum of 60000, an explicit request for 120200 yields 61000, and the maximum then
    // becomes 61000 too.
    if (fExplicit && nNewVersion > nMaxFeatureVersion) nNewVersion = FEATURE_LATEST;
    nFeatureVersion = nNewVersion;
    if (nNewVersion > nMaxFeatureVersion) nMaxFeatureVersion = nNewVersion;

    // Files of versions up to encryption carry no "minversion": every program reads them.
    if (fHasFile && nFeatureVersion > FEATURE_WALLETCRYPT) {
        // Declared outside the if below so that an own handle stays open until the write.
        std::unique_ptr<CWalletDB> pwalletdbOwn;
        CWalletDB* pwalletdb = pwalletdbIn;
        if (pwalletdb == nullptr) {
            pwalletdbOwn = std::make_unique<CWalletDB>(strFileName);
            pwalletdb = pwalletdbOwn.get();
        }
        if (!pwalletdb->WriteMinVersion(nFeatureVersion)) {
            LogPrintf("SetMinVersion: the version %d could not be written\n", nFeatureVersion);
        }
    }
    return true;
}

void CWallet::LoadMinVersion(int nVersion)
{
    // Assigned unconditionally: unlike SetMinVersion, this can also lower the version.
    nFeatureVersion = nVersion;
    if (nMaxFeatureVersion < nVersion) nMaxFeatureVersion = nVersion;
}

bool CWallet::SetMaxVersion(int nVersion)
{
    LOCK(cs_wallet);
    if (nFeatureVersion > nVersion) return false;
    nMaxFeatureVersion = nVersion;
    return true;
}

const CWalletTx* CWallet::GetWalletTx(const uint256& hash) const
{
    LOCK(cs_wallet);
    const auto it = mapWallet.find(hash);
    // The pointer outlives the lock: map nodes do not move, so it holds until that record is
    // erased.
    return it == mapWallet.end() ? nullptr : &it->second;
}

bool CWallet::IsHDEnabled() const
{
    CHDChain hdChainCurrent;
    return GetHDChain(hdChainCurrent);
}
