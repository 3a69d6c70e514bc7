/*
 * Joins a state's reject reason, optional debug text and code into one line, such as "bad, detail
 * (code 16)".
 */
#include "chain/validation_state.h"

#include "util/format.h"

std::string FormatStateMessage(const CValidationState& state)
{
    const std::string& debug = state.GetDebugMessage();
    return FormatToString("%s%s (code %i)", state.GetRejectReason(), debug.empty() ? std::string() : ", " + debug,
                          state.GetRejectCode());
}
