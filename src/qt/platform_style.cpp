/*
 * Maps a platform id to a fixed row of presentation switches and repaints icons in one colour.
 * instantiate finds the row and the constructor adds two colours read from the application
 * palette. The icon methods then pass one of these colours to the free Recolor functions, which
 * all end in RecolorImage. The palette is read during construction, so the QApplication must exist
 * by then.
 */
#include "qt/platform_style.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>

#include <cstdlib>

namespace {

struct PlatformStyleRow {
    const char* platformId;
    bool imagesOnButtons;
    bool colorizeIcons;
    bool useExtraSpacing;
};

// Fields follow the struct's order: id, images on buttons, colourised icons, extra spacing.
// Colourising is off in each row, so styles built from here return SingleColorIcon's input
// unrecoloured.
const PlatformStyleRow platform_styles[] = {
    {"macosx", false, false, true},
    {"windows", true, false, false},
    {"other", true, false, false},
};

} // namespace

void RecolorImage(QImage& img, const QColor& colour)
{
    // The loop below treats a scan line as an array of QRgb, which holds only for a 32-bit format;
    // ARGB32 also gives images without alpha an opaque one.
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Counts down from height - 1 to 0. A null image has height 0 and is left alone, so a file
    // that fails to load ends as an empty icon.
    for (int y = img.height(); y--;) {
        QRgb* scL = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = img.width(); x--;) {
            scL[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(scL[x]));
        }
    }
}

QIcon RecolorIcon(const QIcon& ico, const QColor& colour)
{
    QIcon new_ico;
    for (const QSize& sz : ico.availableSizes()) {
        QImage img(ico.pixmap(sz).toImage());
        RecolorImage(img, colour);
        new_ico.addPixmap(QPixmap::fromImage(img));
    }
    return new_ico;
}

QIcon RecolorIcon(const QString& filename, const QColor& colour)
{
    QImage img(filename);
    RecolorImage(img, colour);
    return QIcon(QPixmap::fromImage(img));
}

PlatformStyle::PlatformStyle(const QString& _name, bool _imagesOnButtons, bool _colorizeIcons, bool _useExtraSpacing)
    : name(_name),
      imagesOnButtons(_imagesOnButtons),
      colorizeIcons(_colorizeIcons),
      useExtraSpacing(_useExtraSpacing),
      singlecolor(0, 0, 0),
      textColor(0, 0, 0)
{
    if (colorizeIcons) {
        const QColor colorHighlightBg(QApplication::palette().color(QPalette::Highlight));
        const QColor colorHighlightFg(QApplication::palette().color(QPalette::HighlightedText));
        const QColor colorText(QApplication::palette().color(QPalette::WindowText));
        const int colorTextLightness = colorText.lightness();
        // Takes whichever highlight colour is closer in lightness to the window text. With text at
        // 0, background at 120 and highlighted text at 255, 120 < 255 picks the background; a tie
        // picks the highlighted text colour.
        if (std::abs(colorHighlightBg.lightness() - colorTextLightness) <
            std::abs(colorHighlightFg.lightness() - colorTextLightness)) {
            singlecolor = colorHighlightBg;
        } else {
            singlecolor = colorHighlightFg;
        }
    }
    // A copy taken once: a later palette change does not reach an existing style.
    textColor = QColor(QApplication::palette().color(QPalette::WindowText));
}

QImage PlatformStyle::SingleColorImage(const QString& filename) const
{
    QImage img(filename);
    if (colorizeIcons) RecolorImage(img, SingleColor());
    return img;
}

QIcon PlatformStyle::SingleColorIcon(const QString& filename) const
{
    if (!colorizeIcons) return QIcon(filename);
    return RecolorIcon(filename, SingleColor());
}

QIcon PlatformStyle::SingleColorIcon(const QIcon& icon) const
{
    if (!colorizeIcons) return icon;
    return RecolorIcon(icon, SingleColor());
}

QIcon PlatformStyle::TextColorIcon(const QString& filename) const
{
    return RecolorIcon(filename, TextColor());
}

QIcon PlatformStyle::TextColorIcon(const QIcon& icon) const
{
    return RecolorIcon(icon, TextColor());
}

const PlatformStyle* PlatformStyle::instantiate(const QString& platformId)
{
    for (const PlatformStyleRow& row : platform_styles) {
        // The match is exact and case-sensitive, so "Windows" finds no row.
        if (platformId == QLatin1String(row.platformId)) {
            return new PlatformStyle(QString::fromLatin1(row.platformId), row.imagesOnButtons, row.colorizeIcons,
                                     row.useExtraSpacing);
        }
    }
    return nullptr;
}

QIcon PushButtonIcon(const QString& filename)
{
    return RecolorIcon(filename, QColor(0xff, 0xff, 0xff));
}
