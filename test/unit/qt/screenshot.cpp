/*
 * Creates the target folder, sizes a widget nobody has resized yet, then grabs it, which needs no
 * visible window.
 */
#include "screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

bool SaveScreenshot(QWidget& widget, const QString& view)
{
    const QString dir = QStringLiteral(ZORVANE_QT_SCREENSHOT_DIR);
    if (!QDir().mkpath(dir)) return false;
    if (!widget.testAttribute(Qt::WA_Resized)) widget.adjustSize();
    return widget.grab().save(dir + QLatin1Char('/') + view + QStringLiteral(".png"), "PNG");
}
