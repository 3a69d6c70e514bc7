// Which console lines carry a secret (a passphrase, a private key, the HD seed): they run as
// typed but never enter the console's history, and their echo shows the secret arguments masked.
#ifndef ZORVANE_QT_CONSOLE_SECRETS_H
#define ZORVANE_QT_CONSOLE_SECRETS_H

#include <QString>

#include <string>
#include <vector>

// True when the line names one of the commands that take or show a secret anywhere, in any letter
// case (also as the argument of "help", or in a line that does not parse), or when
// MaskConsoleSecrets finds a secret argument in it: a false alarm only costs a history entry.
bool IsSecretConsoleLine(const QString& line);

// The line as the console echoes it: every secret argument replaced by CONSOLE_SECRET_MASK, the
// rest as typed. The secret arguments: the passphrase of "walletpassphrase" and "encryptwallet",
// the old and the new one of "walletpassphrasechange", the key of "importprivkey", the key array of
// "signrawtransaction" (its third argument) and the passphrase of "keepass setpassphrase". A word
// left open at the end (an unclosed quote) is masked to the end of the line.
QString MaskConsoleSecrets(const QString& line);

// A reply to the command line of these words as the console shows it: wherever it holds one of the
// line's secret arguments (those MaskConsoleSecrets masks), a text inside one that reads as JSON, or
// the escaped form of either that a JSON error object carries, that place is replaced by
// CONSOLE_SECRET_MASK. Every other reply, and every other place, is kept as it is.
QString MaskConsoleSecretsInReply(const std::vector<std::string>& words, const QString& reply);

inline const QString CONSOLE_SECRET_MASK = QStringLiteral("********");

#endif // ZORVANE_QT_CONSOLE_SECRETS_H
