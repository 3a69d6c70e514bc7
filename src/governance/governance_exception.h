// Why a governance operation refused a vote or an object: the message (prefixed with the type's
// name), the type and the misbehaviour score to charge the sending peer. The operations fill one
// the caller passes by reference and return false; it is never thrown.
#ifndef ZORVANE_GOVERNANCE_GOVERNANCE_EXCEPTION_H
#define ZORVANE_GOVERNANCE_GOVERNANCE_EXCEPTION_H

#include <exception>
#include <string>

enum GovernanceExceptionType {
    GOVERNANCE_EXCEPTION_NONE = 0,
    GOVERNANCE_EXCEPTION_WARNING = 1,
    GOVERNANCE_EXCEPTION_PERMANENT_ERROR = 2,
    GOVERNANCE_EXCEPTION_TEMPORARY_ERROR = 3,
    GOVERNANCE_EXCEPTION_INTERNAL_ERROR = 4,
};

class CGovernanceException : public std::exception
{
public:
    // An unknown type writes no name: the message then begins with the colon.
    explicit CGovernanceException(const std::string& strMessageIn = "",
                                  int nTypeIn = GOVERNANCE_EXCEPTION_NONE, int nNodePenaltyIn = 0);
    ~CGovernanceException() noexcept override = default;

    const char* what() const noexcept override { return strMessage.c_str(); }
    const std::string& GetMessage() const { return strMessage; }
    int GetType() const { return nType; }
    int GetNodePenalty() const { return nNodePenalty; }

private:
    std::string strMessage;
    int nType;
    int nNodePenalty;
};

#endif // ZORVANE_GOVERNANCE_GOVERNANCE_EXCEPTION_H
