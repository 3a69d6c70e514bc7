// OpenURIDialog: the modal dialog in which the user types or pastes a payment URI, or picks a
// payment request file, which becomes a URI whose "r" value is the file's URL. It checks only
// the text's form (no address check, no fetch); the caller reads getURI after an accepted run.
// GUI thread.
#ifndef ZORVANE_QT_OPEN_URI_DIALOG_H
#define ZORVANE_QT_OPEN_URI_DIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class OpenURIDialog;
}

class OpenURIDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenURIDialog(QWidget* parent);
    ~OpenURIDialog() override;

    QString getURI();

    // "zorvane:?r=" and the local file URL of fileName, percent-encoded in full.
    static QString uriForRequestFile(const QString& fileName);

protected Q_SLOTS:
    // Closes only for a text the URI parser accepts; else marks the field invalid.
    void accept() override;

private Q_SLOTS:
    void on_selectFileButton_clicked();

private:
    Ui::OpenURIDialog* ui;
};

#endif // ZORVANE_QT_OPEN_URI_DIALOG_H
