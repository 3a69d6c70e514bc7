// Checks the content of a proposal's data before the node prepares its collateral or submits it:
// name, start and end times, amount, payment address and URL, with readable messages. Every message
// ends with ";"; they accumulate in the order they arise and Validate stops at the first field that
// fails. Nothing is thrown. A short-lived local value: no lock.
#ifndef ZORVANE_GOVERNANCE_PROPOSAL_VALIDATOR_H
#define ZORVANE_GOVERNANCE_PROPOSAL_VALIDATOR_H

#include <univalue.h>

#include <cstdint>
#include <string>

// The text without leading and trailing blanks, form feeds, line feeds, carriage returns and tabs.
std::string TrimWhitespace(const std::string& strText);

class CProposalJsonValidator
{
public:
    // Non-empty hex data is decoded and parsed at once.
    explicit CProposalJsonValidator(const std::string& strHexData = "");

    void LoadHexData(const std::string& strHexData);
    void ParseJson();
    bool Validate();
    bool IsJsonValid() const { return fJsonValid; }
    void Reset();
    const std::string& GetErrorMessages() const { return strErrorMessages; }

    bool CheckName();
    bool CheckEpochs();
    bool CheckPaymentAmount();
    bool CheckPaymentAddress();
    bool CheckUrl();

    // The field's value; false (with the library's message for a string) otherwise.
    bool GetStringField(const std::string& strKey, std::string& strValueRet);
    bool GetIntegerField(const std::string& strKey, int64_t& nValueRet);
    bool GetNumberField(const std::string& strKey, double& dValueRet);

    // Only the brackets of the network location after "//" are checked.
    static bool IsUrlParsable(const std::string& strUrl);

private:
    std::string strJsonData;
    UniValue objJson{UniValue::VOBJ};
    bool fJsonValid = false;
    std::string strErrorMessages;

    // Appends the error's text (or "Unknown exception") and ";".
    void AddError(const char* pszWhat);
    // Runs read on the field's value, its errors appended; with fNumberOnly a value that is no
    // number gives false without a message.
    template <typename Reader>
    bool ReadField(const std::string& strKey, bool fNumberOnly, Reader read);
};

#endif // ZORVANE_GOVERNANCE_PROPOSAL_VALIDATOR_H
