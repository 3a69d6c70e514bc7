/*
 * Turns a stream of progress numbers into the life of one dialog, kept in the caller's QPointer,
 * which becomes null by itself if the dialog is destroyed elsewhere.
 */
#include "qt/progress_dialog_steps.h"

void ShowProgressStep(QPointer<QProgressDialog>& dialog, const QString& title, int nProgress)
{
    if (nProgress == 0) {
        // A start while one is still open replaces it.
        if (dialog) {
            dialog->close();
            // Deletion waits for the event loop, so events still being delivered to the box do not
            // meet a destroyed object.
            dialog->deleteLater();
        }
        dialog = new QProgressDialog(title, QString(), 0, 100);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setMinimumDuration(0);
        dialog->setCancelButton(nullptr);
        dialog->setAutoClose(false);
        dialog->setValue(0);
    } else if (nProgress == 100) {
        if (dialog) {
            dialog->close();
            dialog->deleteLater();
            dialog = nullptr;
        }
    } else if (dialog) {
        dialog->setValue(nProgress);
    }
}
