// The commands that move the wallet's keys through files: dumpwallet writes a dump file
// (doc/wallet-dump-file.md), importwallet reads one back, importelectrumwallet reads the .csv and
// .json private-key exports of another wallet program. The files hold keys in clear: they are
// written owner-only, and what is read or written passes through wiped memory.
#include "wallet/rpc_wallet_commands.h"

#include "chain/chain_settings.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "rpc/wallet_seam.h"
#include "support/cleanse.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"
#include "util/client_version.h"
#include "util/file_helpers.h"
#include "util/log.h"
#include "util/progress_scope.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/dump_format.h"
#include "wallet/rpc_wallet_util.h"
#include "wallet/wallet.h"
#include "wallet/wallet_backup.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = boost::filesystem;

namespace {

// A time of a block relative to which imported keys' history is searched: two hours of clock skew.
constexpr int64_t IMPORT_TIME_MARGIN_SECONDS = 7200;

void RefuseImportWhenPruned()
{
    if (fPruneMode) throw JSONRPCError(RPC_WALLET_ERROR, "Importing wallets is disabled in pruned mode");
}

// ---- Writing ----

// The text of a dump file on its way into the new file (see dumpwallet). The text gathers in
// wiped memory and goes out in blocks, past the stream's own buffer, which nothing wipes; a failed
// write is remembered, not thrown.
class DumpFileWriter
{
public:
    explicit DumpFileWriter(FILE* fileIn) : file(fileIn) { std::setvbuf(file, nullptr, _IONBF, 0); }
    ~DumpFileWriter() { CleanseMemory(&buffer[0], buffer.size()); }
    DumpFileWriter(const DumpFileWriter&) = delete;
    DumpFileWriter& operator=(const DumpFileWriter&) = delete;

    DumpFileWriter& operator<<(const std::string& str)
    {
        buffer.append(str.begin(), str.end());
        if (buffer.size() >= FLUSH_SIZE) Flush();
        return *this;
    }
    DumpFileWriter& operator<<(const char* psz) { return *this << std::string(psz); }
    DumpFileWriter& operator<<(const SecureString& str)
    {
        buffer.append(str);
        if (buffer.size() >= FLUSH_SIZE) Flush();
        return *this;
    }

    // Writes what is left; false when any write failed.
    bool Finish()
    {
        Flush();
        return fOk;
    }

private:
    static constexpr size_t FLUSH_SIZE = 1 << 16;

    void Flush()
    {
        if (fOk && !buffer.empty()) fOk = std::fwrite(buffer.data(), 1, buffer.size(), file) == buffer.size();
        CleanseMemory(&buffer[0], buffer.size());
        buffer.clear();
    }

    FILE* file;
    bool fOk = true;
    SecureString buffer;
};

// text, then its own copy wiped: for the texts of keys.
SecureString TakeSecretText(std::string&& text)
{
    SecureString ret(text.begin(), text.end());
    CleanseMemory(&text[0], text.size());
    return ret;
}

// The base58check text of a BIP32 extended key under the network's prefix.
SecureString ExtendedKeyText(CChainParams::Base58Type prefix, const unsigned char (&code)[BIP32_EXTKEY_SIZE])
{
    CBase58Data data;
    data.SetData(Params().Base58Prefix(prefix), code, BIP32_EXTKEY_SIZE);
    return TakeSecretText(data.ToString());
}

void WriteHDSection(DumpFileWriter& file, CHDChain& hdChain)
{
    SecureString ssMnemonic;
    SecureString ssMnemonicPassphrase;
    hdChain.GetMnemonic(ssMnemonic, ssMnemonicPassphrase);
    file << "# mnemonic: " << ssMnemonic << "\n";
    file << "# mnemonic passphrase: " << ssMnemonicPassphrase << "\n\n";

    const SecureVector vchSeed = hdChain.GetSeed();
    file << "# HD seed: " << TakeSecretText(HexEncode(vchSeed.begin(), vchSeed.end())) << "\n\n";

    CExtKey masterKey;
    masterKey.SetMaster(vchSeed.data(), static_cast<unsigned int>(vchSeed.size()));
    unsigned char code[BIP32_EXTKEY_SIZE];
    masterKey.Encode(code);
    file << "# extended private masterkey: " << ExtendedKeyText(CChainParams::EXT_SECRET_KEY, code)
         << "\n";
    masterKey.Neuter().Encode(code);
    file << "# extended public masterkey: " << ExtendedKeyText(CChainParams::EXT_PUBLIC_KEY, code)
         << "\n\n";
    CleanseMemory(code, sizeof(code));

    for (size_t i = 0; i < hdChain.CountAccounts(); ++i) {
        CHDAccount acc;
        if (hdChain.GetAccount(static_cast<uint32_t>(i), acc)) {
            file << "# external chain counter: " + std::to_string(acc.nExternalChainCounter) + "\n";
            file << "# internal chain counter: " + std::to_string(acc.nInternalChainCounter) + "\n\n";
        } else {
            file << "# WARNING: ACCOUNT " + std::to_string(i) + " IS MISSING!\n\n";
        }
    }
}

// The role and address part of a key line, after the key and its time.
std::string KeyLineTail(const CWallet& wallet, const CKeyID& keyid, const std::set<CKeyID>& setKeyPool)
{
    std::string strTail;
    const auto itBook = wallet.mapAddressBook.find(keyid);
    if (itBook != wallet.mapAddressBook.end()) {
        strTail = "label=" + EscapeDumpLabel(itBook->second.strLabel);
    } else if (setKeyPool.count(keyid) != 0) {
        strTail = "reserve=1";
    } else {
        strTail = "change=1";
    }
    strTail += " # addr=" + CFerroxAddress(keyid).ToString();
    const auto itHD = wallet.mapDerivedPubKeys.find(keyid);
    if (itHD != wallet.mapDerivedPubKeys.end()) strTail += " hdkeypath=" + itHD->second.GetKeyPath();
    return strTail + "\n";
}

// Writes the dump of every key of the wallet (doc/wallet_dump_format.md). Throws RPC_INTERNAL_ERROR
// "Cannot decrypt HD chain". Requires cs_main and cs_wallet, and an unlocked wallet.
void WriteDump(CWallet& wallet, DumpFileWriter& file)
{
    std::map<CKeyID, int64_t> mapKeyBirth;
    wallet.GetKeyBirthTimes(mapKeyBirth);
    std::set<CKeyID> setKeyPool;
    wallet.GetAllReserveKeys(setKeyPool);
    std::vector<std::pair<int64_t, CKeyID>> vKeyBirth;
    vKeyBirth.reserve(mapKeyBirth.size());
    for (const auto& item : mapKeyBirth) vKeyBirth.emplace_back(item.second, item.first);
    std::sort(vKeyBirth.begin(), vKeyBirth.end());

    const CBlockIndex* pindexTip = chainActive.Tip();
    file << "# Wallet dump created by Zorvane Core " + strClientBuild + " (" + strClientDate + ")\n";
    file << "# * Created on " + FormatDumpTime(GetTimeSeconds()) + "\n";
    file << "# * Best block at time of backup was " + std::to_string(chainActive.Height()) + " (" +
                pindexTip->GetBlockHash().GetHex() + "),\n";
    file << "#   mined on " + FormatDumpTime(pindexTip->GetBlockTime()) + "\n";
    file << "\n";

    CHDChain hdChain;
    if (wallet.GetHDChain(hdChain)) {
        if (!wallet.GetDecryptedHDChain(hdChain)) throw JSONRPCError(RPC_INTERNAL_ERROR, "Cannot decrypt HD chain");
        WriteHDSection(file, hdChain);
    }

    for (const auto& item : vKeyBirth) {
        const CKeyID& keyid = item.second;
        CKey key;
        if (!wallet.GetKey(keyid, key)) continue;
        file << TakeSecretText(CFerroxSecret(key).ToString());
        file << " " + FormatDumpTime(item.first) + " " + KeyLineTail(wallet, keyid, setKeyPool);
    }
    file << "\n# End of dump\n";
}

// ---- Reading ----

// A key read from a file, with what its import needs.
struct ParsedKey {
    CKey key;
    CPubKey pubkey;
    CKeyID keyid;
};

// The key of a CFerroxSecret text; false for a text that is none (such lines are skipped).
bool ParseSecretKey(const SecureString& strSecret, ParsedKey& parsed)
{
    CFerroxSecret secret;
    if (!secret.SetString(strSecret.c_str())) return false;
    parsed.key = secret.GetKey();
    if (!parsed.key.IsValid()) return false;
    parsed.pubkey = parsed.key.GetPubKey();
    if (!parsed.key.VerifyPubKey(parsed.pubkey)) return false;
    parsed.keyid = parsed.pubkey.GetID();
    return true;
}

// False (logged) for a key the wallet already holds. Requires cs_wallet.
bool IsNewKey(const CWallet& wallet, const ParsedKey& parsed)
{
    if (!wallet.HaveKey(parsed.keyid)) return true;
    LogPrintf("Skipping import of %s (key already present)\n", CFerroxAddress(parsed.keyid).ToString());
    return false;
}

// Adds the key, its record written with nCreateTime (0: unknown) so that a restart keeps it.
// False when the key store refuses it. Requires cs_wallet.
bool AddImportedKey(CWallet& wallet, const ParsedKey& parsed, int64_t nCreateTime)
{
    LogPrintf("Importing %s...\n", CFerroxAddress(parsed.keyid).ToString());
    wallet.mapKeyMeta[parsed.keyid].nCreateTime = nCreateTime;
    if (wallet.AddKeyPubKey(parsed.key, parsed.pubkey)) return true;
    wallet.mapKeyMeta.erase(parsed.keyid);
    return false;
}

std::vector<SecureString> SplitSecure(const SecureString& str, char separator)
{
    std::vector<SecureString> fields;
    size_t start = 0;
    while (true) {
        const size_t end = str.find(separator, start);
        fields.emplace_back(str.substr(start, end == SecureString::npos ? SecureString::npos : end - start));
        if (end == SecureString::npos) break;
        start = end + 1;
    }
    return fields;
}

// An import file opened at its start, with its size for the progress reports.
class ImportFileReader
{
public:
    bool Open(const std::string& strPath)
    {
        file.open(strPath, std::ios::in | std::ios::ate);
        if (!file.is_open()) return false;
        nSize = std::max<int64_t>(1, static_cast<int64_t>(file.tellg()));
        file.seekg(0, std::ios::beg);
        return true;
    }
    bool Good() const { return file.good(); }
    int64_t Size() const { return nSize; }
    // The read position in percent of the size, within 1 to 99.
    int Progress()
    {
        const int64_t nPos = std::max<int64_t>(0, static_cast<int64_t>(file.tellg()));
        return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(99, nPos * 100 / nSize)));
    }
    void ReadLine(SecureString& line) { std::getline(file, line); }
    // Up to Size() bytes from the start.
    SecureString ReadAll()
    {
        SecureString data(static_cast<size_t>(nSize), '\0');
        file.read(&data[0], nSize);
        data.resize(static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
        return data;
    }

private:
    std::ifstream file;
    int64_t nSize = 1;
};

// The importwallet roles of a key line's fields after its time: labelled (with the label) unless
// the last role field is "change=1" or "reserve=1"; a field starting with "#" ends them.
bool ReadKeyLineRole(const std::vector<SecureString>& fields, std::string& strLabel)
{
    bool fLabel = true;
    for (size_t i = 2; i < fields.size(); ++i) {
        const SecureString& field = fields[i];
        if (!field.empty() && field[0] == '#') break;
        if (field == "change=1" || field == "reserve=1") fLabel = false;
        if (field.compare(0, 6, "label=") == 0) {
            strLabel = UnescapeDumpLabel(std::string(field.begin() + 6, field.end()));
            fLabel = true;
        }
    }
    return fLabel;
}

// The usage checks shared by the handlers that take one file name.
void CheckFileNameUsage(const UniValue& params, bool fHelp, size_t nMaxParams, const std::string& strHelp)
{
    if (fHelp || params.size() < 1 || params.size() > nMaxParams) throw std::runtime_error(strHelp);
}

} // namespace

UniValue dumpwallet(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    CheckFileNameUsage(params, fHelp, 1,
                       "dumpwallet \"filename\"\n"
                       "\nDumps all wallet keys in a human-readable format.\n" +
                           PassphraseHelpNote() +
                           "\n\nArguments:\n"
                           "1. \"filename\"    (string, required) The filename\n"
                           "\nExamples:\n" +
                           HelpExampleCli("dumpwallet", "\"test\"") + HelpExampleRpc("dumpwallet", "\"test\""));

    LOCK2(cs_main, pwalletMain->cs_wallet);
    CheckWalletUnlocked();
    const fs::path target(FileNameParam(params[0]));
    // The wallet's own file and the database log must never be replaced by a dump, nor by the new
    // file on its way.
    std::string strRefused = RefusedDestinationReason(target, pwalletMain->strFileName);
    if (strRefused.empty()) strRefused = RefusedDestinationReason(ReplacementPath(target), pwalletMain->strFileName);
    // What cannot be opened as a file is refused before a key is written anywhere.
    const fs::path name = target.filename();
    boost::system::error_code ec;
    if (strRefused.empty() && (name.empty() || name == "." || name == ".." || fs::is_directory(target, ec))) {
        strRefused = "the destination is no file name";
    }
    if (!strRefused.empty()) {
        LogPrintf("dumpwallet: refused %s: %s\n", target.string(), strRefused);
        throw JSONRPCError(RPC_INVALID_PARAMETER, "Cannot open wallet dump file");
    }

    // The dump is written whole beside the target, synced, and only then takes the target's name:
    // an earlier dump there stays complete until the new one is.
    bool fOpened = false;
    const ReplaceOutcome outcome = ReplaceOwnerOnlyFile(target, [&fOpened](FILE* out) {
        fOpened = true;
        DumpFileWriter file(out);
        WriteDump(*pwalletMain, file);
        return file.Finish();
    });
    if (!fOpened) throw JSONRPCError(RPC_INVALID_PARAMETER, "Cannot open wallet dump file");
    // A dump complete at its name whose name may not last is answered as such by the binding.
    if (outcome == ReplaceOutcome::NAME_UNSYNCED) NoteUnsyncedOutput(errno, target.string());
    if (outcome != ReplaceOutcome::REPLACED) throw JSONRPCError(RPC_WALLET_ERROR, "Error writing wallet dump file");
    return NullUniValue;
}

UniValue importwallet(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    CheckFileNameUsage(params, fHelp, 1,
                       "importwallet \"filename\"\n"
                       "\nImports keys from a wallet dump file (see dumpwallet).\n" +
                           PassphraseHelpNote() +
                           "\n\nArguments:\n"
                           "1. \"filename\"    (string, required) The wallet file\n"
                           "\nExamples:\n"
                           "\nDump the wallet\n" +
                           HelpExampleCli("dumpwallet", "\"test\"") + "\nImport the wallet\n" +
                           HelpExampleCli("importwallet", "\"test\"") + "\nImport using the json rpc call\n" +
                           HelpExampleRpc("importwallet", "\"test\""));

    RefuseImportWhenPruned();
    LOCK2(cs_main, pwalletMain->cs_wallet);
    CheckWalletUnlocked();
    CWallet& wallet = *pwalletMain;
    ImportFileReader file;
    if (!file.Open(FileNameParam(params[0]))) throw JSONRPCError(RPC_INVALID_PARAMETER, "Cannot open wallet dump file");

    int64_t nTimeBegin = chainActive.Tip()->GetBlockTime();
    bool fGood = true;
    ProgressScope progress(wallet.ShowProgress, TranslateText("Importing..."));
    SecureString line;
    while (file.Good()) {
        progress.Report(file.Progress());
        file.ReadLine(line);
        if (line.empty() || line[0] == '#') continue;
        const std::vector<SecureString> fields = SplitSecure(line, ' ');
        if (fields.size() < 2) continue;
        ParsedKey parsed;
        if (!ParseSecretKey(fields[0], parsed) || !IsNewKey(wallet, parsed)) continue;
        const int64_t nTime = ParseDumpTime(std::string(fields[1].begin(), fields[1].end()));
        std::string strLabel;
        const bool fLabel = ReadKeyLineRole(fields, strLabel);
        if (!AddImportedKey(wallet, parsed, nTime)) {
            fGood = false;
            continue;
        }
        if (fLabel && !wallet.SetAddressBookEntry(parsed.keyid, strLabel, "receive")) fGood = false;
        nTimeBegin = std::min(nTimeBegin, nTime);
    }
    progress.Close();

    const CBlockIndex* pindex = chainActive.Tip();
    while (pindex != nullptr && pindex->pprev != nullptr &&
           pindex->GetBlockTime() > nTimeBegin - IMPORT_TIME_MARGIN_SECONDS) {
        pindex = pindex->pprev;
    }
    if (wallet.nFirstKeyTime == 0 || nTimeBegin < wallet.nFirstKeyTime) wallet.nFirstKeyTime = nTimeBegin;
    LogPrintf("Rescanning last %i blocks\n", chainActive.Height() - pindex->nHeight + 1);
    wallet.ScanForWalletTransactions(pindex, false);
    wallet.MarkAllDirty();

    if (!fGood) throw JSONRPCError(RPC_WALLET_ERROR, "Error adding some keys to wallet");
    return NullUniValue;
}

UniValue importelectrumwallet(const UniValue& params, bool fHelp)
{
    if (!CheckWalletAvailable(fHelp)) return NullUniValue;
    CheckFileNameUsage(params, fHelp, 2,
                       "importelectrumwallet \"filename\" index\n"
                       "\nImports keys from an Electrum wallet export file (.csv or .json)\n" +
                           PassphraseHelpNote() +
                           "\n\nArguments:\n"
                           "1. \"filename\"    (string, required) The Electrum wallet export file, should be in "
                           "csv or json format\n"
                           "2. index           (numeric, optional, default=0) Rescan the wallet for transactions "
                           "starting from this block index\n"
                           "\nExamples:\n"
                           "\nImport the wallet\n" +
                           HelpExampleCli("importelectrumwallet", "\"test.csv\"") +
                           HelpExampleCli("importelectrumwallet", "\"test.json\"") +
                           "\nImport using the json rpc call\n" +
                           HelpExampleRpc("importelectrumwallet", "\"test.csv\"") +
                           HelpExampleRpc("importelectrumwallet", "\"test.json\""));

    RefuseImportWhenPruned();
    LOCK2(cs_main, pwalletMain->cs_wallet);
    CheckWalletUnlocked();
    CWallet& wallet = *pwalletMain;
    const std::string strPath = FileNameParam(params[0]);
    const size_t nDot = strPath.rfind('.');
    if (nDot == std::string::npos) {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "File has no extension, should be .json or .csv");
    }
    const std::string strExtension = strPath.substr(nDot + 1);
    if (strExtension != "json" && strExtension != "csv") {
        throw JSONRPCError(RPC_INVALID_PARAMETER, "File has wrong extension, should be .json or .csv");
    }
    ImportFileReader file;
    if (!file.Open(strPath)) throw JSONRPCError(RPC_INVALID_PARAMETER, "Cannot open Electrum wallet export file");

    bool fGood = true;
    const auto importSecret = [&](const SecureString& strSecret) {
        ParsedKey parsed;
        if (!ParseSecretKey(strSecret, parsed) || !IsNewKey(wallet, parsed)) return;
        if (!AddImportedKey(wallet, parsed, 0)) fGood = false;
    };
    ProgressScope progress(wallet.ShowProgress, TranslateText("Importing..."));
    if (strExtension == "csv") {
        SecureString line;
        while (file.Good()) {
            progress.Report(file.Progress());
            file.ReadLine(line);
            if (line.empty() || line == "address,private_key") continue;
            const std::vector<SecureString> fields = SplitSecure(line, ',');
            if (fields.size() < 2) continue;
            importSecret(fields[1]);
        }
    } else {
        UniValue data;
        {
            const SecureString bytes = file.ReadAll();
            if (!data.read(bytes.data(), bytes.size())) {
                throw JSONRPCError(RPC_TYPE_ERROR, "Cannot parse Electrum wallet export file");
            }
        }
        data.get_obj();
        const std::vector<UniValue>& values = data.getValues();
        for (size_t i = 0; i < values.size(); ++i) {
            progress.Report(std::max<int>(1, std::min<int>(99, static_cast<int>(i * 100 / values.size()))));
            if (!values[i].isStr()) continue;
            // The parsed document's copy of the key is wiped once it is taken.
            std::string& strValue = const_cast<std::string&>(values[i].get_str());
            const SecureString strSecret(strValue.begin(), strValue.end());
            CleanseMemory(&strValue[0], strValue.size());
            importSecret(strSecret);
        }
    }
    progress.Close();

    // A negative height starts at genesis; one above the tip at the tip.
    const int nStartHeight = std::max(0, std::min(OptionalInt(params, 1, 0), chainActive.Height()));
    const CBlockIndex* pindexStart = chainActive[nStartHeight];
    if (wallet.nFirstKeyTime == 0 || wallet.nFirstKeyTime > pindexStart->GetBlockTime()) {
        wallet.nFirstKeyTime = pindexStart->GetBlockTime();
    }
    LogPrintf("Rescanning %i blocks\n", chainActive.Height() - nStartHeight + 1);
    wallet.ScanForWalletTransactions(pindexStart, true);

    if (!fGood) throw JSONRPCError(RPC_WALLET_ERROR, "Error adding some keys to wallet");
    return NullUniValue;
}
