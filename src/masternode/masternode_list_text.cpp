/*
 * Builds the two one-line summaries of a masternode entry from a shared beginning, LineStart, and
 * a tail of its own for each. The values are read straight from the entry passed in and no lock is
 * taken, so callers need a copy or the list's lock.
 */
#include "masternode/masternode_list_text.h"

#include "textforms/base58_address.h"
#include "util/saturating.h"
#include "util/version_number.h"

namespace {

// Pads on the left to the width; a longer item goes in whole.
void AppendRightAligned(std::string& line, const std::string& item, size_t nWidth)
{
    // The test also keeps the unsigned subtraction from wrapping; "42" in width 8 gets 6 blanks.
    if (item.size() < nWidth) line.append(nWidth - item.size(), ' ');
    line += item;
}

// The four items both lines begin with, each followed by a blank.
std::string LineStart(const CMasternode& mn)
{
    std::string line;
    line.reserve(128);
    AppendRightAligned(line, mn.GetStateName(), 18);
    line += ' ';
    line += std::to_string(mn.nProtocolVersion);
    line += ' ';
    line += PayeeAddressText(mn);
    line += ' ';
    line += std::to_string(mn.lastPing.sigTime);
    line += ' ';
    AppendRightAligned(line, std::to_string(ActiveSeconds(mn)), 8);
    line += ' ';
    return line;
}

} // namespace

std::string PayeeAddressText(const CMasternodeInfo& info)
{
    return CFerroxAddress(info.pubKeyCollateralAddress.GetID()).ToString();
}

int64_t ActiveSeconds(const CMasternode& mn) { return SaturatingSub(mn.lastPing.sigTime, mn.sigTime); }

int32_t ShownLastPaidTime(const CMasternode& mn)
{
    // 4294967301 is shown as 5, and 2147483648 as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(mn.nLastPaidTime)));
}

std::string MasternodeFullLine(const CMasternode& mn)
{
    std::string line = LineStart(mn);
    AppendRightAligned(line, std::to_string(ShownLastPaidTime(mn)), 10);
    line += ' ';
    AppendRightAligned(line, std::to_string(mn.nLastPaidHeight), 6);
    line += ' ';
    line += mn.addr.ToString();
    return line;
}

std::string MasternodeInfoLine(const CMasternode& mn)
{
    std::string line = LineStart(mn);
    line += SafeVersionNumberToString(mn.lastPing.nVigilorVersion);
    // The literals carry the blanks on both sides, so no separate one is added here.
    line += mn.lastPing.fVigilorCurrent ? " current " : " expired ";
    line += mn.addr.ToString();
    return line;
}
