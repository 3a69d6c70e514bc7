// What a save dialog proposes: the next file dialog the code under test opens is read and
// cancelled. TemporaryHome gives the process an empty home folder for the test's life, so
// that the documents folder the dialogs start in is the test's own (and does not exist yet).
#ifndef ZORVANE_TEST_QT_SAVE_DIALOG_H
#define ZORVANE_TEST_QT_SAVE_DIALOG_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

struct SeenFileDialog {
    bool seen = false;
    QString title;
    // The folder it opens in and the name in its file field.
    QString folder;
    QString name;
};
void CancelNextFileDialog(SeenFileDialog& seen);

class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QByteArray savedHome;
};

#endif // ZORVANE_TEST_QT_SAVE_DIALOG_H
