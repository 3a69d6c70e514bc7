#include "p2p/filter_messages.h"

#include "chain/chainstate_globals.h"
#include "net/bloom_filter.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "primitives/opcodes.h"

#include <memory>
#include <vector>

namespace {

void PenaliseOversizedFilter(CNode* pfrom)
{
    LOCK(cs_main);
    Misbehaving(pfrom->nId, 100);
}

} // namespace

bool ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv)
{
    CBloomFilter filter;
    vRecv >> filter;
    if (!filter.IsWithinSizeConstraints()) {
        PenaliseOversizedFilter(pfrom);
    } else {
        LOCK(pfrom->cs_filter);
        pfrom->pBloomFilter = std::make_unique<CBloomFilter>(filter);
        pfrom->pBloomFilter->UpdateEmptyFull();
        ++pfrom->nFilterChanges;
    }
    LOCK(pfrom->cs_filter);
    pfrom->fRelayTransactions = true;
    return true;
}

bool ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<unsigned char> vData;
    vRecv >> vData;
    // No script pushes more than this, so no larger item can ever match.
    if (vData.size() > MAX_SCRIPT_ELEMENT_SIZE) {
        PenaliseOversizedFilter(pfrom);
    } else {
        LOCK(pfrom->cs_filter);
        pfrom->pBloomFilter->Insert(vData);
        ++pfrom->nFilterChanges;
    }
    return true;
}

bool ProcessFilterClearMessage(CNode* pfrom)
{
    LOCK(pfrom->cs_filter);
    pfrom->pBloomFilter = std::make_unique<CBloomFilter>();
    ++pfrom->nFilterChanges;
    pfrom->fRelayTransactions = true;
    return true;
}
