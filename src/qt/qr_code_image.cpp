/*
 * Encodes text with libqrencode and copies the symbol's modules into an image, one pixel each.
 */
#include "qt/qr_code_image.h"

#include <qrencode.h>

#include <memory>

namespace {

struct QRcodeDeleter {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

} // namespace

QImage QRCodeImage(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, QRcodeDeleter> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code) return QImage();

    const int width = code->width;
    // The border is added on both sides: 21 modules give 21 + 2 * 4 = 29 pixels.
    QImage image(width + 2 * QR_IMAGE_BORDER, width + 2 * QR_IMAGE_BORDER, QImage::Format_RGB32);
    image.fill(0xffffff);
    const unsigned char* module = code->data;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x, ++module) {
            // Only the lowest bit of a module byte says black or white; the other bits carry
            // encoder details.
            image.setPixel(x + QR_IMAGE_BORDER, y + QR_IMAGE_BORDER, (*module & 1) ? 0x0 : 0xffffff);
        }
    }
    return image;
}
