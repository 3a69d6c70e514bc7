// Which console lines carry a secret (a passphrase, a private key, the HD seed): they run and
// show as typed but never enter the console's history.
#ifndef ZORVANE_QT_CONSOLE_SECRETS_H
#define ZORVANE_QT_CONSOLE_SECRETS_H

#include <QString>

// True when the line names one of the secret-carrying commands anywhere, in any letter case
// (also as the argument of "help", or in a line that does not parse): a false alarm only
// costs a history entry.
bool IsSecretConsoleLine(const QString& line);

#endif // ZORVANE_QT_CONSOLE_SECRETS_H
