/*
 * Translates between the combo box's current index and the data stored in its items, and reports
 * an index change, by user or code, as valueChanged.
 */
#include "qt/value_combo_box.h"

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::value() const
{
    return itemData(currentIndex(), role);
}

void QValueComboBox::setValue(const QVariant& value)
{
    setCurrentIndex(findData(value, role, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void QValueComboBox::setRole(int _role)
{
    // Emits nothing, though value() may now read differently.
    role = _role;
}

void QValueComboBox::handleSelectionChanged(int /*idx*/)
{
    Q_EMIT valueChanged();
}
