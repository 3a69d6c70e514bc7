// How wide a view's cells want to be: the width its delegate asks for the widest cell of a
// column, over every row of the model (the children of collapsed tree rows too). A column at
// least this wide shows each text whole.
#ifndef ZORVANE_TEST_QT_CELL_WIDTH_H
#define ZORVANE_TEST_QT_CELL_WIDTH_H

class QAbstractItemView;

int WidestCell(const QAbstractItemView& view, int column);

#endif // ZORVANE_TEST_QT_CELL_WIDTH_H
