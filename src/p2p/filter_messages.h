// The connection filter a light client installs in its peer: "filterload" replaces it,
// "filteradd" adds one item to it, "filterclear" goes back to the filter that matches everything.
// Each of the three also turns transaction relay to the peer on.
#ifndef ZORVANE_P2P_FILTER_MESSAGES_H
#define ZORVANE_P2P_FILTER_MESSAGES_H

#include "serialize/streams.h"

class CNode;

// "filterload": a filter within the size limits replaces the peer's; a larger one costs 100 points
// and the old filter stays. Takes cs_main for the penalty, then cs_filter (never both at once).
bool ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv);
// "filteradd": an item of at most MAX_SCRIPT_ELEMENT_SIZE bytes is inserted (a full filter ignores
// it); a longer one costs 100 points. Locks as above.
bool ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv);
// "filterclear". Takes cs_filter.
bool ProcessFilterClearMessage(CNode* pfrom);

#endif // ZORVANE_P2P_FILTER_MESSAGES_H
