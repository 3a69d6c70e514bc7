// The application-modal progress box of a long core task (a rescan, a block import), driven by the
// core's progress reports: 0 opens it (replacing one still open), 100 closes it, other values move
// it; a value without an open box is dropped. GUI thread.
#ifndef ZORVANE_QT_PROGRESS_DIALOG_STEPS_H
#define ZORVANE_QT_PROGRESS_DIALOG_STEPS_H

#include <QPointer>
#include <QProgressDialog>
#include <QString>

void ShowProgressStep(QPointer<QProgressDialog>& dialog, const QString& title, int nProgress);

#endif // ZORVANE_QT_PROGRESS_DIALOG_STEPS_H
