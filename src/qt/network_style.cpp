/*
 * Looks up a network's row in a fixed table and builds its style from it: application name, icons,
 * splash image and translated title suffix. The constructor switches the application name first,
 * since the settings depend on it, then loads the pictures and tints them by shifting each pixel's
 * hue and saturation. The QApplication must already exist.
 */
#include "qt/network_style.h"

#include "qt/desktop_helpers.h"

#include <QApplication>
#include <QColor>

namespace {

struct NetworkStyleRow {
    const char* networkId;
    const char* appName;
    int iconColorHueShift;
    int iconColorSaturationReduction;
    const char* titleAddText;
};

// "test" and "regtest" share an application name and with it a settings store. The suffixes are
// only marked for translation here; the constructor translates them.
const NetworkStyleRow network_styles[] = {
    {"main", "Zorvane-Qt", 0, 0, ""},
    {"test", "Zorvane-Qt-testnet", 190, 20, QT_TRANSLATE_NOOP("SplashScreen", "[testnet]")},
    {"regtest", "Zorvane-Qt-testnet", 160, 30, QT_TRANSLATE_NOOP("SplashScreen", "[regtest]")},
};

// shiftHueAndSaturation reads each pixel as a 32-bit QRgb, hence the conversion to ARGB32 first.
void TintPixmap(QPixmap& pixmap, int hueShift, int saturationReduction)
{
    QImage img = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    NetworkStyle::shiftHueAndSaturation(img, hueShift, saturationReduction);
    pixmap.convertFromImage(img);
}

} // namespace

NetworkStyle::NetworkStyle(const QString& _appName, int iconColorHueShift, int iconColorSaturationReduction,
                           const char* _titleAddText)
    : appName(_appName), titleAddText(qApp->translate("SplashScreen", _titleAddText))
{
    // From here on the settings store is this network's.
    QApplication::setApplicationName(appName);
    // Must follow setApplicationName, which selects the store that a default QSettings opens.
    GUIUtil::migrateSettings();

    QPixmap appIconPixmap(QStringLiteral(":/icons/ferrox"));
    QPixmap splashImagePixmap(QStringLiteral(":/images/") + GUIUtil::getThemeName() + QStringLiteral("/splash"));
    // Both values must be non-zero for a tint; "main" has neither and keeps its original colours.
    if (iconColorHueShift != 0 && iconColorSaturationReduction != 0) {
        TintPixmap(appIconPixmap, iconColorHueShift, iconColorSaturationReduction);
        TintPixmap(splashImagePixmap, iconColorHueShift, iconColorSaturationReduction);
    }

    appIcon = QIcon(appIconPixmap);
    trayAndWindowIcon = QIcon(appIconPixmap.scaled(QSize(256, 256)));
    splashImage = splashImagePixmap;
}

void NetworkStyle::shiftHueAndSaturation(QImage& img, int iconColorHueShift, int iconColorSaturationReduction)
{
    for (int y = 0; y < img.height(); y++) {
        QRgb* scL = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); x++) {
            const int alpha = qAlpha(scL[x]);
            // QColor built from a QRgb ignores the alpha, which is why it is read separately and
            // put back below.
            const QColor col(scL[x]);
            int h, s, l, a;
            col.getHsl(&h, &s, &l, &a);
            // Grey has no hue (-1): it stays grey.
            if (h >= 0) h = (h + iconColorHueShift) % 360;
            // With a shift of 190 and a reduction of 20, hue 200 becomes 390 % 360 = 30, and
            // saturation 15 stops at 0.
            s = std::max(s - iconColorSaturationReduction, 0);
            QColor shifted = QColor::fromHsl(h, s, l, alpha);
            scL[x] = qRgba(shifted.red(), shifted.green(), shifted.blue(), alpha);
        }
    }
}

// A match also changes the application name, through the constructor; an unknown id leaves it as
// it was.
const NetworkStyle* NetworkStyle::instantiate(const QString& networkId)
{
    for (const NetworkStyleRow& row : network_styles) {
        if (networkId == QLatin1String(row.networkId)) {
            return new NetworkStyle(QString::fromLatin1(row.appName), row.iconColorHueShift,
                                    row.iconColorSaturationReduction, row.titleAddText);
        }
    }
    return nullptr;
}
