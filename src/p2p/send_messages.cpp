#include "p2p/send_messages.h"

bool SendMessages(CNode*, CConnman&, std::atomic<bool>&)
{
    return true;
}
