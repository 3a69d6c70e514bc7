// The files with which a wallet turns its own node into a masternode and back: a one-entry
// "masternode.conf" and the masternode settings in "zorvane.conf", each the file the node reads
// at start-up ("-mnconf" in the network data directory, "-conf" as GetConfigFilePath resolves
// it), so that the next start takes what the set-up wrote. Every write replaces a file whole,
// readable by its owner only (they hold the masternode key), so a failed write leaves the older
// file as it was. No lock: two set-ups running at once may interleave their files.
#ifndef ZORVANE_MASTERNODE_MASTERNODE_SETUP_FILES_H
#define ZORVANE_MASTERNODE_MASTERNODE_SETUP_FILES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What every set-up writes and pays: the entry's alias, the account the collateral is paid to,
// and how far ahead of now the wallet's transactions are relayed again before the shutdown.
inline const char* const SETUP_MASTERNODE_ALIAS = "Masternode";
inline const char* const SETUP_COLLATERAL_ACCOUNT = "Masternode payment";
inline constexpr int64_t SETUP_RESEND_WINDOW_SECONDS = 1000;

// A new uncompressed private key in the network's base58 text; nothing keeps it.
std::string MakeMasternodeKeyText();

// The wallet's spendable outputs of exactly the collateral, locked ones included, from trusted
// transactions, in the wallet's order: (txid in hex, index in decimal). Takes cs_main, then
// cs_wallet. Requires pwalletMain.
std::vector<std::pair<std::string, std::string>> ListCollateralOutputs();

// "zorvane.conf" whole, the empty text when it is missing: what the set-up, the wizard and the
// removal read. A link is followed. False with strError "Failed to read <path>" when it exists but
// is no regular file (a FIFO is never opened for reading: that would wait for a writer) or the read
// did not reach its end, so that no rewrite drops what it holds.
[[nodiscard]] bool ReadConfigFileText(std::string& strText, std::string& strError);
// Reads "zorvane.conf" into the option maps again (ReadConfigFileArgs) once ReadConfigFileText
// could read it. False with strError, that of ReadConfigFileText or the reader's refusal of a line.
[[nodiscard]] bool ReadSetupOptions(std::string& strError);
// The lines the set-up writes into "zorvane.conf", in their order: (option name, line).
std::vector<std::pair<std::string, std::string>> SetupOptionLines(const std::string& strKey,
                                                                  const std::string& strEndpoint);
// The text without the lines that the configuration reader takes for an option the set-up writes
// (config_file_lines.h: not those of a section, but those with the "no" prefix). Every other line
// stays byte for byte, line endings included; a removed line goes with one line break, its own, or
// for a last line without one the one before it, so that the removal undoes the set-up exactly.
// False with strError, the reader's refusal, for a text with a line the reader refuses.
[[nodiscard]] bool WithoutSetupOptions(const std::string& strText, std::string& strKept, std::string& strError);
// The text with the set-up's lines where the reader takes them as the file's own options: appended,
// each after a newline, or before the first section line, each followed by a newline. False with
// strError as WithoutSetupOptions.
[[nodiscard]] bool WithSetupOptions(const std::string& strText, const std::string& strKey,
                                    const std::string& strEndpoint, std::string& strResult, std::string& strError);
// Replaces "zorvane.conf" by the text; removes it when the text is empty. Through a link the file it
// names is replaced (beside itself) or emptied, and the link stays. False with strError when the
// write or the removal fails.
[[nodiscard]] bool WriteConfigFileText(const std::string& strText, std::string& strError);

// The option's value in the option map ("-masternode"), the empty text when it is absent.
std::string GetArgOrEmpty(const std::string& strName);
// "zorvane.conf" with the line added where the reader takes it, as WithSetupOptions puts its lines
// (created when missing). False with strError, the file as it was, when it exists but cannot be
// read whole or holds a line the reader refuses, or when the write fails.
[[nodiscard]] bool AppendConfigLine(const std::string& strLine, std::string& strError);

// The endpoint both files take for a public address: the address as the node prints it (an IPv6
// one bracketed) and the network's default port. Only a numeric address is taken (IPv4 as four
// decimal parts), since the text
// goes into the configuration file, where a line break would add any option; false with
// strError "Invalid IP address: <text>" otherwise.
bool SetupEndpointText(const std::string& strIP, std::string& strEndpoint, std::string& strError);

// Replaces "masternode.conf" by a newline and the one entry's five fields, no newline after; through
// a link, the file it names.
[[nodiscard]] bool WriteMasternodeConf(const std::string& strAlias, const std::string& strEndpoint,
                                       const std::string& strKey, const std::string& strTxHash,
                                       const std::string& strOutputIndex, std::string& strError);
// Whether the removal below has anything to take away: "masternode.conf" exists, or "zorvane.conf"
// sets an option the set-up writes (also when either cannot be read). Reads the files; no lock.
bool HasMasternodeSetup();
// "zorvane.conf" without the options the set-up writes (rewritten only when it holds one), then
// "masternode.conf" removed when it exists. False with strError at the first step that fails (the
// later steps are not run).
[[nodiscard]] bool DeleteMasternodeSetup(std::string& strError);

#endif // ZORVANE_MASTERNODE_MASTERNODE_SETUP_FILES_H
