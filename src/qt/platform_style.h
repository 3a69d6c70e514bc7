// PlatformStyle: the presentation switches that differ between desktop platforms (images on
// buttons, single-colour icons, extra spacing) and the colours used to recolour icons. Built
// once at start-up; not a QObject.
#ifndef ZORVANE_QT_PLATFORM_STYLE_H
#define ZORVANE_QT_PLATFORM_STYLE_H

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

class PlatformStyle
{
public:
    // A new style for "macosx", "windows" or "other", owned by the caller; null for any other.
    static const PlatformStyle* instantiate(const QString& platformId);

    const QString& getName() const { return name; }
    bool getImagesOnButtons() const { return imagesOnButtons; }
    bool getUseExtraSpacing() const { return useExtraSpacing; }
    QColor TextColor() const { return textColor; }
    QColor SingleColor() const { return singlecolor; }

    // Recoloured in the single colour only when icon colourising is on.
    QImage SingleColorImage(const QString& filename) const;
    QIcon SingleColorIcon(const QString& filename) const;
    QIcon SingleColorIcon(const QIcon& icon) const;
    // Always recoloured in the text colour.
    QIcon TextColorIcon(const QString& filename) const;
    QIcon TextColorIcon(const QIcon& icon) const;

private:
    PlatformStyle(const QString& name, bool imagesOnButtons, bool colorizeIcons, bool useExtraSpacing);

    QString name;
    bool imagesOnButtons;
    bool colorizeIcons;
    bool useExtraSpacing;
    QColor singlecolor;
    QColor textColor;
};

// Every pixel takes colour's red, green and blue and keeps its own alpha; img becomes ARGB32.
void RecolorImage(QImage& img, const QColor& colour);
QIcon RecolorIcon(const QString& filename, const QColor& colour);
// Each size the icon offers (normal mode, off state) recoloured; an icon without sizes gives an
// empty icon.
QIcon RecolorIcon(const QIcon& ico, const QColor& colour);
// The theme's push buttons are blue with white text (the style sheet): an icon of a single colour
// drawn on one is recoloured to that text colour, so that it does not vanish into the button.
QIcon PushButtonIcon(const QString& filename);

#endif // ZORVANE_QT_PLATFORM_STYLE_H
