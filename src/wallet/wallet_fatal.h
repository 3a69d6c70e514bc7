// The wallet's fatal-error path: a wallet that finds itself in a state it cannot trust (keys that
// decrypt only in part, an encryption that stopped half way) stops the node rather than go on.
#ifndef ZORVANE_WALLET_WALLET_FATAL_H
#define ZORVANE_WALLET_WALLET_FATAL_H

#include <string>

// Logs strMessage as a fatal error, shows the user strUserMessage, or when it is empty the generic
// fatal-error text (never strMessage: it stays in the log and the status warning), and requests
// a shutdown that ends the process with a failure status (AbortNode). Writes nothing to the
// wallet file. The caller must not hold a lock that a front end's message handler may need
// (cs_wallet, cs_KeyStore): a graphical front end waits for the user. Neither text may hold a
// secret. Returns false, for callers that fail with it.
bool WalletFatalError(const std::string& strMessage, const std::string& strUserMessage = "");

// WalletFatalError for a caller that may hold such a lock (a failed write deep in the database
// layer): requests shutdown and records strMessage as the status warning at once, and raises
// WalletFatalError from a thread of its own, which holds no lock while a front end waits for the
// user. The report is pending (BeginFailureReport) from before the request until it was shown.
void WalletFatalErrorFromLockedContext(const std::string& strMessage, const std::string& strUserMessage = "");

#endif // ZORVANE_WALLET_WALLET_FATAL_H
