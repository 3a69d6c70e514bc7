/*
 * Answers the next file dialog by noting its proposals and cancelling it, and points HOME at a
 * temporary folder while a guard object lives.
 */
#include "save_dialog.h"

#include "modal_answer.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

void CancelNextFileDialog(SeenFileDialog& seen)
{
    AnswerNextModal([&seen](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            seen.seen = true;
            seen.title = dialog->windowTitle();
            seen.folder = dialog->directory().absolutePath();
            if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) seen.name = field->text();
            // Comes after the reads, since rejecting ends the dialog.
            dialog->reject();
            return;
        }
        modal->close();
    });
}

// savedHome is filled before the body overwrites HOME.
TemporaryHome::TemporaryHome() : savedHome(qgetenv("HOME"))
{
    qputenv("HOME", QDir(dir.path()).absolutePath().toUtf8());
}

TemporaryHome::~TemporaryHome() { qputenv("HOME", savedHome); }
