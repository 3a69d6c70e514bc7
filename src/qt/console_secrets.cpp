#include "qt/console_secrets.h"

#include <QLatin1String>

bool IsSecretConsoleLine(const QString& line)
{
    static const QLatin1String secretCommands[] = {
        QLatin1String("walletpassphrase"), // also covers "walletpassphrasechange"
        QLatin1String("encryptwallet"),    QLatin1String("importprivkey"),
        QLatin1String("dumpprivkey"),      QLatin1String("dumphdinfo"),
    };
    for (const QLatin1String& name : secretCommands) {
        if (line.contains(name, Qt::CaseInsensitive)) return true;
    }
    return false;
}
