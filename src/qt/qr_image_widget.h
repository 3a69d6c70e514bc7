// QRImageWidget: a label that shows a QR code (or a text in its place) and offers the shown code
// for saving, copying and dragging, always as a 256-pixel square. Every image operation does
// nothing while the label shows no pixmap. GUI thread.
#ifndef ZORVANE_QT_QR_IMAGE_WIDGET_H
#define ZORVANE_QT_QR_IMAGE_WIDGET_H

#include <QImage>
#include <QLabel>

class QMenu;

class QRImageWidget : public QLabel
{
    Q_OBJECT

public:
    explicit QRImageWidget(QWidget* parent = nullptr);
    // The shown pixmap scaled to 256 by 256 (nearest pixel); a null image without one.
    QImage scaledImage();

public Q_SLOTS:
    // Asks for a PNG file name ("Save QR Code"); a cancelled dialog or a failed write leaves
    // nothing and says nothing.
    void saveImage();
    void copyImage();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* contextMenu;
    bool hasPixmap() const;
};

#endif // ZORVANE_QT_QR_IMAGE_WIDGET_H
