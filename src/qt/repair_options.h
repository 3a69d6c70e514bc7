// The wallet-repair switches of the debug window, and the argument list of a repair restart.
#ifndef ZORVANE_QT_REPAIR_OPTIONS_H
#define ZORVANE_QT_REPAIR_OPTIONS_H

#include <QString>
#include <QStringList>

extern const QString SALVAGEWALLET;
extern const QString RESCAN;
extern const QString ZAPTXES1;
extern const QString ZAPTXES2;
extern const QString UPGRADEWALLET;
extern const QString REINDEX;

// The program's arguments without the program path, every repair switch (exact match) removed
// and the chosen one appended.
QStringList RepairRestartArguments(const QStringList& programArguments, const QString& repairOption);

#endif // ZORVANE_QT_REPAIR_OPTIONS_H
