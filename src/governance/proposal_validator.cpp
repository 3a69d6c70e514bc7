/*
 * Turns hex text into a JSON object and checks its fields one by one, gathering messages in one
 * string. LoadHexData decodes and hands on to ParseJson, which sets objJson and fJsonValid;
 * Validate refuses to run the checks until that flag is set. Each check fetches its field through
 * a typed getter, and the getters share ReadField, where the JSON library's exceptions become
 * messages. Messages outlive a load or a Validate and only Reset empties them, so an object reused
 * without it mixes old messages with new.
 */
#include "governance/proposal_validator.h"

#include "textforms/base58_address.h"
#include "util/strencodings.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace {

// CheckName's message spells out this number, so the two change together.
constexpr size_t MAX_NAME_SIZE = 40;
constexpr size_t MIN_ADDRESS_SIZE = 26;
constexpr size_t MAX_ADDRESS_SIZE = 35;
constexpr size_t MIN_URL_SIZE = 4;
const char* const NAME_CHARACTERS = "-_abcdefghijklmnopqrstuvwxyz0123456789";
const char* const BASE58_CHARACTERS = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
const char* const WHITESPACE = " \f\n\r\t\v";

} // namespace

std::string TrimWhitespace(const std::string& strText)
{
    const size_t nFirst = strText.find_first_not_of(WHITESPACE);
    // Text that is all whitespace, or empty, has no first kept character and ends here.
    if (nFirst == std::string::npos) return "";
    const size_t nLast = strText.find_last_not_of(WHITESPACE);
    // For "  ab " the first kept index is 2 and the last 3, so two characters are taken from index
    // 2.
    return strText.substr(nFirst, nLast - nFirst + 1);
}

CProposalJsonValidator::CProposalJsonValidator(const std::string& strHexData)
{
    if (!strHexData.empty()) LoadHexData(strHexData);
}

void CProposalJsonValidator::Reset()
{
    strJsonData.clear();
    objJson = UniValue(UniValue::VOBJ);
    fJsonValid = false;
    strErrorMessages.clear();
}

void CProposalJsonValidator::AddError(const char* pszWhat)
{
    strErrorMessages += (pszWhat && *pszWhat) ? std::string(pszWhat) : std::string("Unknown exception");
    strErrorMessages += ";";
}

void CProposalJsonValidator::LoadHexData(const std::string& strHexData)
{
    const std::vector<unsigned char> vchData = ParseHex(strHexData);
    strJsonData.assign(vchData.begin(), vchData.end());
    ParseJson();
}

void CProposalJsonValidator::ParseJson()
{
    // Cleared first, so that a failed or empty parse leaves the flag false even if an earlier load
    // succeeded; objJson may then still hold the earlier object.
    fJsonValid = false;
    if (strJsonData.empty()) return;
    try {
        UniValue obj(UniValue::VOBJ);
        obj.read(strJsonData);
        const std::vector<UniValue>& vecOuter = obj.getValues();
        const std::vector<UniValue>& vecInner = vecOuter.at(0).getValues();
        // The fields sit in the second element of the first inner array: from [["proposal",
        // {"name": "x"}]] this takes {"name": "x"}. The first element is not looked at. Where
        // either element is missing, at() throws and the text of that exception becomes the
        // message.
        objJson = vecInner.at(1);
        fJsonValid = true;
    } catch (const std::exception& e) {
        AddError(e.what());
    } catch (...) {
        AddError(nullptr);
    }
}

bool CProposalJsonValidator::Validate()
{
    if (!fJsonValid) {
        strErrorMessages += "JSON parsing error;";
        return false;
    }
    struct Step {
        bool (CProposalJsonValidator::*check)();
        const char* strSummary;
    };
    // The order decides which fault is reported when several fields are bad, since the loop stops
    // at the first. The summary follows the messages of the check itself: an empty name gives
    // "name is empty;Invalid name;".
    static const Step steps[] = {
        {&CProposalJsonValidator::CheckName, "Invalid name;"},
        {&CProposalJsonValidator::CheckEpochs, "Invalid start:end range;"},
        {&CProposalJsonValidator::CheckPaymentAmount, "Invalid payment amount;"},
        {&CProposalJsonValidator::CheckPaymentAddress, "Invalid payment address;"},
        {&CProposalJsonValidator::CheckUrl, "Invalid URL;"},
    };
    for (const Step& step : steps) {
        if (!(this->*step.check)()) {
            strErrorMessages += step.strSummary;
            return false;
        }
    }
    return true;
}

bool CProposalJsonValidator::CheckName()
{
    std::string strName;
    if (!GetStringField("name", strName)) {
        strErrorMessages += "name field not found;";
        return false;
    }
    // Counts bytes of the untrimmed name, so surrounding blanks use up the limit too.
    if (strName.size() > MAX_NAME_SIZE) {
        strErrorMessages += "name exceeds 40 characters;";
        return false;
    }
    // An empty name needs its own test, because the character test below finds nothing wrong in
    // it. Trimming serves this test only: " ab" gets past it and then fails on the blank.
    if (TrimWhitespace(strName).empty()) {
        strErrorMessages += "name is empty;";
        return false;
    }
    std::string strLower = strName;
    // Lowers ASCII letters only, whatever the locale, and in a copy, so capitals are accepted.
    // Bytes of multi-byte characters stay as they are and fail the test that follows.
    std::transform(strLower.begin(), strLower.end(), strLower.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    if (strLower.find_first_not_of(NAME_CHARACTERS) != std::string::npos) {
        strErrorMessages += "name contains invalid characters;";
        return false;
    }
    return true;
}

bool CProposalJsonValidator::CheckEpochs()
{
    int64_t nStartEpoch = 0;
    int64_t nEndEpoch = 0;
    if (!GetIntegerField("start_epoch", nStartEpoch)) {
        strErrorMessages += "start_epoch field not found;";
        return false;
    }
    if (!GetIntegerField("end_epoch", nEndEpoch)) {
        strErrorMessages += "end_epoch field not found;";
        return false;
    }
    // Equal times are refused as well: 100 to 100 fails, 100 to 101 passes.
    if (nEndEpoch <= nStartEpoch) {
        strErrorMessages += "end_epoch <= start_epoch;";
        return false;
    }
    return true;
}

bool CProposalJsonValidator::CheckPaymentAmount()
{
    double dAmount = 0;
    if (!GetNumberField("payment_amount", dAmount)) {
        strErrorMessages += "payment_amount field not found;";
        return false;
    }
    if (dAmount <= 0.0) {
        strErrorMessages += "payment_amount is negative;";
        return false;
    }
    return true;
}

bool CProposalJsonValidator::CheckPaymentAddress()
{
    std::string strAddress;
    if (!GetStringField("payment_address", strAddress)) {
        strErrorMessages += "payment_address field not found;";
        return false;
    }
    // Both limits are inclusive. Length and alphabet are tested before the address is decoded, so
    // that each fault gets its own message.
    if (strAddress.size() < MIN_ADDRESS_SIZE || strAddress.size() > MAX_ADDRESS_SIZE) {
        strErrorMessages += "incorrect payment_address length;";
        return false;
    }
    if (strAddress.find_first_not_of(BASE58_CHARACTERS) != std::string::npos) {
        strErrorMessages += "payment_address contains invalid characters;";
        return false;
    }
    if (!CFerroxAddress(strAddress).IsValid()) {
        strErrorMessages += "payment_address is invalid;";
        return false;
    }
    return true;
}

bool CProposalJsonValidator::CheckUrl()
{
    std::string strUrl;
    if (!GetStringField("url", strUrl)) {
        strErrorMessages += "url field not found;";
        return false;
    }
    // Surrounding whitespace does not count towards the length, though the text handed to
    // IsUrlParsable keeps it.
    if (TrimWhitespace(strUrl).size() < MIN_URL_SIZE) {
        strErrorMessages += "url too short;";
        return false;
    }
    if (!IsUrlParsable(strUrl)) {
        strErrorMessages += "url invalid;";
        return false;
    }
    return true;
}

// Defined here rather than in the header because only the three getters below instantiate it; a
// use in another source file would not link.
template <typename Reader>
bool CProposalJsonValidator::ReadField(const std::string& strKey, bool fNumberOnly, Reader read)
{
    try {
        // A missing key yields a null value instead of throwing. With fNumberOnly the type test
        // turns it away silently; otherwise get_str throws and its message comes before the
        // caller's "field not found;".
        const UniValue& value = objJson[strKey];
        if (fNumberOnly && !value.isNum()) return false;
        read(value);
        return true;
    } catch (const std::exception& e) {
        AddError(e.what());
    } catch (...) {
        AddError(nullptr);
    }
    return false;
}

bool CProposalJsonValidator::GetStringField(const std::string& strKey, std::string& strValueRet)
{
    return ReadField(strKey, false, [&](const UniValue& value) { strValueRet = value.get_str(); });
}

bool CProposalJsonValidator::GetIntegerField(const std::string& strKey, int64_t& nValueRet)
{
    // A number that is not a whole 64-bit integer, such as 1.5, passes isNum but makes get_int64
    // throw, so the result keeps its former value and the getter returns false.
    return ReadField(strKey, true, [&](const UniValue& value) { nValueRet = value.get_int64(); });
}

bool CProposalJsonValidator::GetNumberField(const std::string& strKey, double& dValueRet)
{
    return ReadField(strKey, true, [&](const UniValue& value) { dValueRet = value.get_real(); });
}

bool CProposalJsonValidator::IsUrlParsable(const std::string& strUrl)
{
    std::string strRest = strUrl;
    const size_t nColon = strRest.find(':');
    if (nColon != std::string::npos) strRest = strRest.substr(nColon + 1);
    if (strRest.size() > 2 && strRest.compare(0, 2, "//") == 0) {
        strRest = strRest.substr(2);
        // With no delimiter find_first_of gives npos, and substr then takes the whole rest as the
        // location.
        const std::string strLocation = strRest.substr(0, strRest.find_first_of("/?#"));
        const bool fOpen = strLocation.find('[') != std::string::npos;
        const bool fClose = strLocation.find(']') != std::string::npos;
        if (fOpen != fClose) return false;
    }
    return true;
}
