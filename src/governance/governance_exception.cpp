/*
 * Builds the stored message from type name, colon and text: a warning with text "x" reads
 * "GOVERNANCE_EXCEPTION_WARNING:x".
 */
#include "governance/governance_exception.h"

namespace {

const char* ExceptionTypeName(int nType)
{
    switch (nType) {
    case GOVERNANCE_EXCEPTION_NONE: return "GOVERNANCE_EXCEPTION_NONE";
    case GOVERNANCE_EXCEPTION_WARNING: return "GOVERNANCE_EXCEPTION_WARNING";
    case GOVERNANCE_EXCEPTION_PERMANENT_ERROR: return "GOVERNANCE_EXCEPTION_PERMANENT_ERROR";
    case GOVERNANCE_EXCEPTION_TEMPORARY_ERROR: return "GOVERNANCE_EXCEPTION_TEMPORARY_ERROR";
    case GOVERNANCE_EXCEPTION_INTERNAL_ERROR: return "GOVERNANCE_EXCEPTION_INTERNAL_ERROR";
    }
    // Reached for an int outside the enum; the constructor makes a std::string of the result, so
    // it must not be null.
    return "";
}

} // namespace

CGovernanceException::CGovernanceException(const std::string& strMessageIn, int nTypeIn, int nNodePenaltyIn)
    : strMessage(std::string(ExceptionTypeName(nTypeIn)) + ":" + strMessageIn), nType(nTypeIn),
      nNodePenalty(nNodePenaltyIn)
{
}
