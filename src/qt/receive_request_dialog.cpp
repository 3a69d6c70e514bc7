/*
 * Shows one payment request from a copy held by the dialog. setModel and setRecipient each store
 * their argument and run update, which leaves the widgets alone until a model is present, so the
 * two may be called in either order. From the copy, update rebuilds the title, the summary and the
 * QR code, while the copy buttons read it directly and work without a model.
 */
#include "qt/receive_request_dialog.h"
#include "ui_receiverequestdialog.h"

#include "qt/ferrox_units.h"
#include "qt/options_model.h"
#include "qt/payment_uri.h"
#include "qt/qr_code_image.h"
#include "qt/text_format.h"
#include "qt/widget_helpers.h"

#include <QPixmap>

namespace {

const int QR_SCREEN_SIZE = 300;

// Both arguments go in as markup, so text taken from a request must be escaped by the caller; the
// URI line relies on this to pass a link.
QString SummaryLine(const QString& caption, const QString& value)
{
    return "<b>" + caption + "</b>: " + value + "<br>";
}

} // namespace

ReceiveRequestDialog::ReceiveRequestDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui::ReceiveRequestDialog), model(nullptr)
{
    ui->setupUi(this);
    connect(ui->btnSaveAs, &QPushButton::clicked, ui->lblQRCode, &QRImageWidget::saveImage);
}

ReceiveRequestDialog::~ReceiveRequestDialog() { delete ui; }

void ReceiveRequestDialog::setModel(OptionsModel* modelIn)
{
    model = modelIn;
    // The summary contains the amount formatted in the display unit, so a change of unit has to
    // rebuild it.
    if (model) connect(model, &OptionsModel::displayUnitChanged, this, &ReceiveRequestDialog::update);
    update();
}

void ReceiveRequestDialog::setRecipient(const SendCoinsRecipient& infoIn)
{
    info = infoIn;
    update();
}

QString ReceiveRequestDialog::summaryHtml(const SendCoinsRecipient& info, int unit)
{
    const QString uri = GUIUtil::formatFerroxURI(info);
    QString html = "<html><font face='verdana, arial, helvetica, sans-serif'>";
    html += "<b>" + tr("Payment information") + "</b><br>";
    html += SummaryLine(tr("URI"), "<a href=\"" + uri + "\">" + GUIUtil::HtmlEscape(uri) + "</a>");
    html += SummaryLine(tr("Address"), GUIUtil::HtmlEscape(info.address));
    // Zero stands for a request without a fixed amount, and the line is left out.
    if (info.amount != 0) {
        html += SummaryLine(tr("Amount"), FerroxUnits::formatHtmlWithUnit(unit, info.amount));
    }
    if (!info.label.isEmpty()) html += SummaryLine(tr("Label"), GUIUtil::HtmlEscape(info.label));
    if (!info.message.isEmpty()) html += SummaryLine(tr("Message"), GUIUtil::HtmlEscape(info.message));
    html += SummaryLine(tr("SwiftLock"), info.fUseSwiftLock ? tr("Yes") : tr("No"));
    return html;
}

void ReceiveRequestDialog::update()
{
    if (!model) return;
    setWindowTitle(tr("Request payment to %1").arg(info.label.isEmpty() ? info.address : info.label));
    const QString uri = GUIUtil::formatFerroxURI(info);
    // Disabled first, so that each early return below leaves the button off; it comes back on only
    // once a picture is in place.
    ui->btnSaveAs->setEnabled(false);

    ui->outUri->setText(summaryHtml(info, model->getDisplayUnit()));

    // Removes the message or code of the previous request, which an early return would otherwise
    // leave beside the new summary.
    ui->lblQRCode->setText("");
    if (uri.isEmpty()) return;
    if (uri.length() > MAX_URI_LENGTH) {
        ui->lblQRCode->setText(tr("Resulting URI too long, try to reduce the text for label / message."));
        return;
    }
    const QImage code = QRCodeImage(uri);
    if (code.isNull()) {
        ui->lblQRCode->setText(tr("Error encoding URI into QR Code."));
        return;
    }
    // The fast transformation does not smooth, so the edges between dark and light squares stay
    // sharp for a scanner.
    ui->lblQRCode->setPixmap(QPixmap::fromImage(code).scaled(QR_SCREEN_SIZE, QR_SCREEN_SIZE, Qt::IgnoreAspectRatio,
                                                            Qt::FastTransformation));
    ui->btnSaveAs->setEnabled(true);
}

void ReceiveRequestDialog::on_btnCopyURI_clicked() { GUIUtil::setClipboard(GUIUtil::formatFerroxURI(info)); }

void ReceiveRequestDialog::on_btnCopyAddress_clicked() { GUIUtil::setClipboard(info.address); }
