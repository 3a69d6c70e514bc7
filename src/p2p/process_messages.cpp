#include "p2p/process_messages.h"

bool ProcessMessages(CNode*, CConnman&, std::atomic<bool>&)
{
    return false;
}
