/*
 * Lets the user take the shown QR code out of the window by file, clipboard or drag. All three
 * routes fetch the picture from scaledImage, so they deliver the same pixels. hasPixmap guards
 * each entry point, because the label may hold text instead of a code.
 */
#include "qt/qr_image_widget.h"

#include "qt/widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace {

const int EXPORT_IMAGE_SIZE = 256;

} // namespace

QRImageWidget::QRImageWidget(QWidget* parent) : QLabel(parent), contextMenu(new QMenu(this))
{
    QAction* saveImageAction = new QAction(tr("&Save Image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &QRImageWidget::saveImage);
    contextMenu->addAction(saveImageAction);
    QAction* copyImageAction = new QAction(tr("&Copy Image"), this);
    // The menu's actions use the same public slots that other widgets can connect to.
    connect(copyImageAction, &QAction::triggered, this, &QRImageWidget::copyImage);
    contextMenu->addAction(copyImageAction);
}

bool QRImageWidget::hasPixmap() const { return !pixmap(Qt::ReturnByValue).isNull(); }

QImage QRImageWidget::scaledImage()
{
    if (!hasPixmap()) return QImage();
    // Fast transformation takes the nearest pixel, so modules stay pure black or white instead of
    // getting blurred grey edges.
    return pixmap(Qt::ReturnByValue).toImage().scaled(EXPORT_IMAGE_SIZE, EXPORT_IMAGE_SIZE, Qt::IgnoreAspectRatio,
                                      Qt::FastTransformation);
}

void QRImageWidget::saveImage()
{
    if (!hasPixmap()) return;
    const QString fn = GUIUtil::getSaveFileName(this, tr("Save QR Code"),
                                                GUIUtil::documentsFile(QStringLiteral("qrcode.png")),
                                                tr("PNG Image (*.png)"), nullptr);
    // An empty name means the user cancelled the dialog.
    if (fn.isEmpty()) return;
    scaledImage().save(fn);
}

void QRImageWidget::copyImage()
{
    if (!hasPixmap()) return;
    QApplication::clipboard()->setImage(scaledImage());
}

void QRImageWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasPixmap()) {
        event->accept();
        QMimeData* mimeData = new QMimeData;
        mimeData->setImageData(scaledImage());
        // The drag takes ownership of the mime data, and exec returns only once the drag has
        // ended.
        QDrag* drag = new QDrag(this);
        drag->setMimeData(mimeData);
        drag->exec(Qt::MoveAction);
    } else {
        // Other buttons, and presses while no code is shown, keep the label's normal handling.
        QLabel::mousePressEvent(event);
    }
}

void QRImageWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (!hasPixmap()) return;
    contextMenu->exec(event->globalPos());
}
