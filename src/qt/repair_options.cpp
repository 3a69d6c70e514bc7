/*
 * Defines the repair switches and rebuilds the argument list around one of them, so that switches
 * do not pile up over repeated restarts.
 */
#include "qt/repair_options.h"

const QString SALVAGEWALLET("-salvagewallet");
const QString RESCAN("-rescan");
const QString ZAPTXES1("-zapwallettxes=1");
const QString ZAPTXES2("-zapwallettxes=2");
const QString UPGRADEWALLET("-upgradewallet");
const QString REINDEX("-reindex");

QStringList RepairRestartArguments(const QStringList& programArguments, const QString& repairOption)
{
    QStringList args = programArguments.mid(1);
    for (const QString* option : {&SALVAGEWALLET, &RESCAN, &ZAPTXES1, &ZAPTXES2, &UPGRADEWALLET, &REINDEX}) {
        // Arguments path, -rescan, -server with -reindex chosen end up as -server, -reindex.
        args.removeAll(*option);
    }
    args.append(repairOption);
    return args;
}
