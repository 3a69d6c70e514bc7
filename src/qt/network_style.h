// NetworkStyle: per network the application name (and so its own settings store), the tinted
// icon and splash image, and the title suffix. Built once at start-up; not a QObject.
#ifndef ZORVANE_QT_NETWORK_STYLE_H
#define ZORVANE_QT_NETWORK_STYLE_H

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

class NetworkStyle
{
public:
    // A new style for "main", "test" or "regtest" (exact case), owned by the caller; null for
    // any other id. Sets the application name and runs the settings migration on its store.
    static const NetworkStyle* instantiate(const QString& networkId);

    const QString& getAppName() const { return appName; }
    const QIcon& getAppIcon() const { return appIcon; }
    const QPixmap& getSplashImage() const { return splashImage; }
    const QIcon& getTrayAndWindowIcon() const { return trayAndWindowIcon; }
    const QString& getTitleAddText() const { return titleAddText; }

    // Every pixel: hue + iconColorHueShift (mod 360), saturation - iconColorSaturationReduction
    // (floor 0), lightness and alpha kept. img must be 32 bits per pixel.
    static void shiftHueAndSaturation(QImage& img, int iconColorHueShift, int iconColorSaturationReduction);

private:
    NetworkStyle(const QString& appName, int iconColorHueShift, int iconColorSaturationReduction,
                 const char* titleAddText);

    QString appName;
    QIcon appIcon;
    QPixmap splashImage;
    QIcon trayAndWindowIcon;
    QString titleAddText;
};

#endif // ZORVANE_QT_NETWORK_STYLE_H
