/*
 * Checks the look of the wallet: the stylesheet's palette, the network and platform tables, and
 * the functions that tint or recolour icons. Table tests instantiate a style by id and compare its
 * properties, with null expected for an unknown id. Pixel tests use either a one-pixel image,
 * where the result can be computed by hand, or the bundled icon, whose pixels are scanned by
 * AllPixelsHaveRgb with a tolerance that depends on alpha.
 */
#include "qt_test_registry.h"

#include "qt/desktop_helpers.h"
#include "qt/network_style.h"
#include "qt/platform_style.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QPalette>
#include <QTest>

#include <initializer_list>
#include <memory>

namespace {

QImage OnePixel(const QColor& colour)
{
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, colour.rgba());
    return img;
}

QColor PixelOf(const QImage& img)
{
    // fromRgba keeps the alpha channel, which the QColor constructor taking a QRgb would drop.
    return QColor::fromRgba(img.pixel(0, 0));
}

bool AllPixelsHaveRgb(QImage img, const QColor& colour)
{
    // A fixed format makes pixel() give plain, unpremultiplied colours whatever format the
    // caller's image has.
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Translucent edge pixels lose precision through the premultiplied pixmap; nearly
            // transparent ones keep no colour worth comparing.
            const QColor pixel = QColor::fromRgba(img.pixel(x, y));
            if (pixel.alpha() < 32) continue;
            // The allowed error per channel grows as alpha falls: 0 at 255, 512 / 200 + 1 = 3 at
            // 200, and 17 at 32. The skip above also keeps alpha 0 out of the division.
            const int slack = pixel.alpha() == 255 ? 0 : 512 / pixel.alpha() + 1;
            if ((qAbs(pixel.red() - colour.red()) > slack ||
                                  qAbs(pixel.green() - colour.green()) > slack ||
                                  qAbs(pixel.blue() - colour.blue()) > slack)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

class StyleTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The theme's text colour reaches labels but leaves the editors their palette: a placeholder
    // ("https://explorer.example.com/tx/%s") must not read like a value.
    void theme_placeholders_differ_from_text()
    {
        QWidget window;
        window.setStyleSheet(GUIUtil::loadStyleSheet());
        auto* label = new QLabel(QStringLiteral("text"), &window);
        auto* edit = new QLineEdit(&window);
        edit->setPlaceholderText(QStringLiteral("https://explorer.example.com/tx/%s"));
        auto* spin = new QSpinBox(&window);
        window.show();
        // Polishing applies the stylesheet to each widget's palette, so the colours read below are
        // the themed ones.
        for (QWidget* w : std::initializer_list<QWidget*>{label, edit, spin}) w->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#1a2233")));
        QVERIFY(edit->palette().color(QPalette::PlaceholderText) != edit->palette().color(QPalette::Text));
        // A spin box edits through a child QLineEdit with a palette of its own, so that one is
        // checked as well.
        QLineEdit* spinText = spin->findChild<QLineEdit*>();
        QVERIFY(spinText->palette().color(QPalette::PlaceholderText) != spinText->palette().color(QPalette::Text));
    }

    // Qt Test runs network_table once for each row added here. The regtest row shares its
    // application name with test and differs in the suffix.
    void network_table_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("main") << "main" << "Zorvane-Qt" << "";
        QTest::newRow("test") << "test" << "Zorvane-Qt-testnet" << "[testnet]";
        QTest::newRow("regtest") << "regtest" << "Zorvane-Qt-testnet" << "[regtest]";
    }
    void network_table()
    {
        QFETCH(QString, id);
        QFETCH(QString, appName);
        QFETCH(QString, suffix);
        std::unique_ptr<const NetworkStyle> style(NetworkStyle::instantiate(id));
        QVERIFY(style);
        QCOMPARE(style->getAppName(), appName);
        // Nothing in this test sets the application name, so the match shows that instantiate did.
        QCOMPARE(QApplication::applicationName(), appName);
        QCOMPARE(style->getTitleAddText(), suffix);
        QVERIFY(!style->getSplashImage().isNull());
        QVERIFY(!style->getAppIcon().isNull());
        // value(0) yields an invalid size for an empty list, so an icon without sizes fails the
        // comparison instead of indexing out of range.
        QCOMPARE(style->getTrayAndWindowIcon().availableSizes().value(0), QSize(256, 256));
    }

    // Ids are matched by exact case, and "testnet" is a title suffix in the table above, not an
    // id.
    void unknown_ids_give_null()
    {
        QVERIFY(!NetworkStyle::instantiate(QStringLiteral("Main")));
        QVERIFY(!NetworkStyle::instantiate(QStringLiteral("testnet")));
        QVERIFY(!PlatformStyle::instantiate(QStringLiteral("Other")));
    }

    void main_is_not_tinted_test_is()
    {
        // The reference goes through QPixmap and ARGB32 just as the styled icons do, so a
        // difference comes from tinting and not from conversion.
        const QImage raw = QPixmap(QStringLiteral(":/icons/ferrox")).toImage().convertToFormat(QImage::Format_ARGB32);
        std::unique_ptr<const NetworkStyle> main(NetworkStyle::instantiate(QStringLiteral("main")));
        std::unique_ptr<const NetworkStyle> test(NetworkStyle::instantiate(QStringLiteral("test")));
        const QSize size = raw.size();
        QCOMPARE(main->getAppIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32), raw);
        QVERIFY(test->getAppIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32) != raw);
    }

    void tinting_moves_hue_floors_saturation_keeps_alpha()
    {
        // Saturation 10 reduced by 20 must stop at 0 instead of going negative.
        QImage low = OnePixel(QColor::fromHsl(100, 10, 128, 77));
        NetworkStyle::shiftHueAndSaturation(low, 190, 20);
        QCOMPARE(PixelOf(low).hslSaturation(), 0);
        QCOMPARE(PixelOf(low).alpha(), 77);

        // The hue wraps at 360: 300 + 190 = 490, which becomes 130. Saturation goes from 200 to
        // 180 and lightness stays at 120. The small tolerances absorb rounding to 8-bit RGB and
        // back.
        QImage vivid = OnePixel(QColor::fromHsl(300, 200, 120, 200));
        NetworkStyle::shiftHueAndSaturation(vivid, 190, 20);
        const QColor shifted = PixelOf(vivid);
        QVERIFY2(qAbs(shifted.hslHue() - 130) <= 1, qPrintable(QString::number(shifted.hslHue())));
        QVERIFY(qAbs(shifted.hslSaturation() - 180) <= 2);
        QVERIFY(qAbs(shifted.lightness() - 120) <= 1);
        QCOMPARE(shifted.alpha(), 200);
    }

    void platform_table_and_icons()
    {
        std::unique_ptr<const PlatformStyle> mac(PlatformStyle::instantiate(QStringLiteral("macosx")));
        std::unique_ptr<const PlatformStyle> windows(PlatformStyle::instantiate(QStringLiteral("windows")));
        std::unique_ptr<const PlatformStyle> other(PlatformStyle::instantiate(QStringLiteral("other")));
        QVERIFY(mac && windows && other);
        QVERIFY(!mac->getImagesOnButtons() && mac->getUseExtraSpacing());
        QVERIFY(windows->getImagesOnButtons() && !windows->getUseExtraSpacing());
        QCOMPARE(other->getName(), QStringLiteral("other"));
        QCOMPARE(other->SingleColor(), QColor(0, 0, 0));
        QCOMPARE(other->TextColor(), QApplication::palette().color(QPalette::WindowText));

        const QIcon icon(QStringLiteral(":/icons/ferrox"));
        // Equal cache keys mean the very same icon came back, not a recoloured copy.
        QCOMPARE(other->SingleColorIcon(icon).cacheKey(), icon.cacheKey());
        // The image must not come out painted in this single colour.
        QVERIFY(AllPixelsHaveRgb(other->SingleColorImage(QStringLiteral(":/icons/ferrox")),
                                 QColor(0x3a, 0xa0, 0xff)) == false);
        const QColor text = QColor(10, 200, 30);
        QVERIFY(AllPixelsHaveRgb(RecolorIcon(QStringLiteral(":/icons/ferrox"), text).pixmap(256).toImage(), text));
        QVERIFY(AllPixelsHaveRgb(other->TextColorIcon(QStringLiteral(":/icons/ferrox")).pixmap(256).toImage(),
                                 other->TextColor()));
        // An icon without pixmaps must stay null after recolouring.
        QVERIFY(RecolorIcon(QIcon(), text).isNull());
    }

    void recolour_keeps_alpha()
    {
        // The source RGB of 1, 2, 3 is replaced completely, while alpha 99 has to survive.
        QImage img = OnePixel(QColor(1, 2, 3, 99));
        RecolorImage(img, QColor(200, 100, 50));
        QCOMPARE(PixelOf(img), QColor(200, 100, 50, 99));
    }
};

ZORVANE_QT_TEST(StyleTests);
#include "style_test.moc"
