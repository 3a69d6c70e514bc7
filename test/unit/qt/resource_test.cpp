/*
 * Checks that the images and the style sheet built into the program load and take effect. Pixmaps
 * are opened by resource path, a button is painted to sample its colour, and a small window is put
 * together and saved as a screenshot for each of three networks.
 */
#include "qt_test_registry.h"
#include "screenshot.h"

#include "qt/desktop_helpers.h"
#include "qt/network_style.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

class ResourceTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void every_named_resource_loads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("icon") << ":/icons/ferrox";
        QTest::newRow("splash") << ":/images/mrvblue/splash";
        QTest::newRow("splash_testnet") << ":/images/mrvblue/splash_testnet";
        QTest::newRow("about") << ":/images/mrvblue/about";
    }
    void every_named_resource_loads()
    {
        QFETCH(QString, name);
        // A missing or undecodable resource gives a null pixmap rather than an error, so the null
        // check comes before the size check.
        const QPixmap image(name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY(image.width() >= 64 && image.height() >= 64);
    }

    void style_sheet_applies()
    {
        QVERIFY(QFile::exists(QStringLiteral(":/css/mrvblue")));
        qApp->setStyleSheet(GUIUtil::loadStyleSheet());
        QPushButton button(QStringLiteral("Send"));
        button.resize(120, 32);
        const QImage shot = button.grab().toImage();
        // The sample is taken at (8, 16) of a 120 by 32 button, near the left edge and away from
        // the centred caption, so it hits the background.
        QCOMPARE(QColor(shot.pixel(8, shot.height() / 2)), QColor(0x1d, 0x5f, 0xd0));
        // The sheet was set on the application object that other tests share, so it is taken off
        // again.
        qApp->setStyleSheet(QString());
    }

    void network_screenshots_data()
    {
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("view");
        QTest::newRow("main") << "main" << "styles-main";
        QTest::newRow("test") << "test" << "styles-test";
        QTest::newRow("regtest") << "regtest" << "styles-regtest";
    }
    void network_screenshots()
    {
        QFETCH(QString, network);
        QFETCH(QString, view);
        // The raw pointer from instantiate is owned here; the check below catches a network name
        // it does not know.
        std::unique_ptr<const NetworkStyle> style(NetworkStyle::instantiate(network));
        QVERIFY(style);
        QWidget window;
        // Set on this window alone, so nothing has to be undone on the application.
        window.setStyleSheet(GUIUtil::loadStyleSheet());
        QVBoxLayout* column = new QVBoxLayout(&window);
        // Created without a parent; addLayout below hands it over to the column, and the window
        // owns the widgets.
        QHBoxLayout* title = new QHBoxLayout;
        QLabel* icon = new QLabel(&window);
        icon->setPixmap(style->getTrayAndWindowIcon().pixmap(64, 64));
        QLabel* caption = new QLabel(QStringLiteral("Zorvane ") + style->getTitleAddText(), &window);
        // Style sheet selectors can match a dynamic property like this one, so it is set before
        // the window is painted.
        caption->setProperty("heading", true);
        title->addWidget(icon);
        title->addWidget(caption, 1);
        column->addLayout(title);
        QLabel* splash = new QLabel(&window);
        splash->setPixmap(style->getSplashImage());
        column->addWidget(splash);
        column->addWidget(new QPushButton(QStringLiteral("OK"), &window));
        QVERIFY(SaveScreenshot(window, view));
    }
};

ZORVANE_QT_TEST(ResourceTests);
#include "resource_test.moc"
