#include "qt/coin_control_figure_labels.h"

#include <QLabel>

namespace GUIUtil {

QLabel* makeFigureCaption(QWidget* parent, const char* objectName)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* makeFigureValue(QWidget* parent, const char* objectName)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setCursor(Qt::IBeamCursor);
    label->setContextMenuPolicy(Qt::ActionsContextMenu);
    label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    return label;
}

} // namespace GUIUtil

namespace GUIUtil {

QString figureClipboardText(const QString& labelText, bool uptoBlank)
{
    QString text = uptoBlank ? labelText.left(labelText.indexOf(QLatin1Char(' '))) : labelText;
    return text.remove(QChar(0x2248));
}

} // namespace GUIUtil
