#include "qt/resources.h"

#include <QtGlobal>

// Outside any namespace, as the registration macro requires.
void InitZorvaneResources()
{
    Q_INIT_RESOURCE(zorvane);
    Q_INIT_RESOURCE(debug_window);
    Q_INIT_RESOURCE(main_window);
    Q_INIT_RESOURCE(transaction_history);
    Q_INIT_RESOURCE(address_book);
    Q_INIT_RESOURCE(dialogs);
}
