// The payment URI as a QR code image: level L, 8-bit mode, case-sensitive, the smallest symbol
// that holds the UTF-8 bytes; one pixel per module, black on white, with a white border of
// QR_IMAGE_BORDER pixels. Any thread; no state.
#ifndef ZORVANE_QT_QR_CODE_IMAGE_H
#define ZORVANE_QT_QR_CODE_IMAGE_H

#include <QImage>
#include <QString>

// Longest URI (UTF-16 code units) the receive page still draws as a code.
static const int MAX_URI_LENGTH = 255;
static const int QR_IMAGE_BORDER = 4;

// A (w + 8)-pixel square for a symbol of w modules, 32-bit RGB; a null image when the encoder
// yields no code.
QImage QRCodeImage(const QString& text);

#endif // ZORVANE_QT_QR_CODE_IMAGE_H
