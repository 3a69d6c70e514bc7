// QValueComboBox: a combo box read and written as the value stored in its items' data under a
// role (Qt::UserRole by default), so that forms can bind it to a setting. GUI thread.
#ifndef ZORVANE_QT_VALUE_COMBO_BOX_H
#define ZORVANE_QT_VALUE_COMBO_BOX_H

#include <QComboBox>
#include <QVariant>

class QValueComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent = nullptr);

    // The current item's data; an invalid variant when no item is current.
    QVariant value() const;
    // Selects the first item holding exactly value, or no item (index -1) when none does.
    void setValue(const QVariant& value);
    void setRole(int role);

Q_SIGNALS:
    void valueChanged();

private:
    int role = Qt::UserRole;

private Q_SLOTS:
    void handleSelectionChanged(int idx);
};

#endif // ZORVANE_QT_VALUE_COMBO_BOX_H
