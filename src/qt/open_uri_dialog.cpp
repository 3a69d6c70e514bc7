/*
 * Lets the user enter a payment URI by hand or build one from a file, and holds the dialog open on
 * OK until the text parses.
 */
#include "qt/open_uri_dialog.h"
#include "ui_openuridialog.h"

#include "qt/payment_uri.h"
#include "qt/send_coins_recipient.h"
#include "qt/widget_helpers.h"

#include <QUrl>

OpenURIDialog::OpenURIDialog(QWidget* parent) : QDialog(parent), ui(new Ui::OpenURIDialog)
{
    ui->setupUi(this);
    ui->uriEdit->setPlaceholderText("zorvane:");
}

OpenURIDialog::~OpenURIDialog() { delete ui; }

QString OpenURIDialog::getURI() { return ui->uriEdit->text(); }

// For /tmp/a.req the result is zorvane:?r=file%3A%2F%2F%2Ftmp%2Fa.req.
QString OpenURIDialog::uriForRequestFile(const QString& fileName)
{
    // Every byte but the unreserved ones encoded, so that ":" and "/" of the file URL stay inside
    // the one "r" value.
    return "zorvane:?r=" + QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromLocalFile(fileName).toString()));
}

void OpenURIDialog::accept()
{
    // Filled by the parser and then dropped: the caller gets the text, not the parsed fields.
    SendCoinsRecipient rcp;
    if (GUIUtil::parseFerroxURI(getURI(), &rcp)) {
        QDialog::accept();
    } else {
        ui->uriEdit->setValid(false);
    }
}

void OpenURIDialog::on_selectFileButton_clicked()
{
    const QString filename =
        GUIUtil::getOpenFileName(this, tr("Select payment request file to open"), "", "", nullptr);
    // A cancelled file choice gives an empty name and leaves the typed text alone.
    if (filename.isEmpty()) return;
    ui->uriEdit->setText(uriForRequestFile(filename));
}
