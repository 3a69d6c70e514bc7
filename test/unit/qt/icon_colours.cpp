/*
 * Draws an icon at 16 x 16 and scans it pixel by pixel, stopping at the first visible one that is
 * too dark.
 */
#include "icon_colours.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

bool DrawnInWhite(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    bool drawn = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 128) continue;
            // Edges blend a little with the transparent ground.
            if (qRed(pixel) < 224 || qGreen(pixel) < 224 || qBlue(pixel) < 224) return false;
            drawn = true;
        }
    }
    // Still false when no pixel was opaque enough, so an empty icon does not pass.
    return drawn;
}
