// The proposal validator: each field's rules and the exact text the messages accumulate to.
#include "governance/proposal_validator.h"

#include "chainparams/chainparams.h"
#include "key/key.h"
#include "textforms/base58_address.h"
#include "util/base_chain_params.h"

#include "test_hex.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Builds proposals as hex-encoded JSON and compares the validator's message text character for
// character. ProposalHex starts from a valid proposal and applies a few changes, so a table row
// names only what it spoils; Errors validates the result and returns the text. A failing field
// adds its detail and then a closing "Invalid ..." message, and validation ends there. The other
// tests cover unreadable input, reuse of one validator through Reset and LoadHexData, and the URL
// and trimming helpers by themselves.
class ProposalValidatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the address is encoded, because its prefix depends on the selected
        // network.
        SelectParams(CBaseChainParams::REGTEST);
        CKey key;
        key.MakeNewKey(true);
        strAddress = CFerroxAddress(key.GetPubKey().GetID()).ToString();
    }

    // The fields of a valid proposal with the changes applied (a null value removes the key).
    std::string ProposalHex(const std::map<std::string, UniValue>& changes = {}) const
    {
        // The map sorts by key, so the JSON lists end_epoch first whatever the order here. The
        // validator's messages follow its own order, beginning with the name.
        std::map<std::string, UniValue> fields = {
            {"name", UniValue("proposal-1")},         {"start_epoch", UniValue(int64_t{1500000000})},
            {"end_epoch", UniValue(int64_t{1600000000})}, {"payment_amount", UniValue(12.5)},
            {"payment_address", UniValue(strAddress)}, {"url", UniValue("https://example.org/p1")},
            {"type", UniValue(1)},
        };
        for (const auto& [strKey, value] : changes) {
            if (value.isNull()) {
                fields.erase(strKey);
            } else {
                // Replaces a default or adds a new key, so a row can also give a field the wrong
                // type.
                fields[strKey] = value;
            }
        }
        UniValue obj(UniValue::VOBJ);
        for (const auto& [strKey, value] : fields) obj.pushKV(strKey, value);
        // Wraps the fields twice, giving [["proposal",{...}]].
        UniValue inner(UniValue::VARR);
        inner.push_back("proposal");
        inner.push_back(obj);
        UniValue outer(UniValue::VARR);
        outer.push_back(inner);
        const std::string strJson = outer.write();
        return govtest::ToHex(strJson);
    }
    // The result of Validate is not needed: a valid proposal is recognised by its empty text.
    static std::string Errors(const std::string& strHex)
    {
        CProposalJsonValidator validator(strHex);
        validator.Validate();
        return validator.GetErrorMessages();
    }
    // The address with its last character changed: well-formed base58, wrong checksum.
    std::string BadChecksumAddress() const
    {
        std::string strBad = strAddress;
        // Picks 'z', or 'y' if the address already ends in 'z', so the character always changes.
        // Both belong to the base58 alphabet and the length stays the same, so only the checksum
        // can fail.
        strBad.back() = strBad.back() == 'z' ? 'y' : 'z';
        return strBad;
    }

    std::string strAddress;
};

TEST_F(ProposalValidatorTest, FieldTable)
{
    // Exactly the longest name allowed; one more character is refused.
    const std::string s40(40, 'a');
    struct Case {
        const char* name;
        std::map<std::string, UniValue> changes;
        // The complete text, empty for a valid proposal.
        std::string strErrors;
    };
    // A missing text field yields three messages, the first from the JSON conversion; a missing
    // number yields two. Addresses are checked for length first, so 36 zeros report the length,
    // while 33 letters plus one bad character reach the alphabet check. The url is trimmed before
    // it is measured, so "  abc  " counts as three characters. In the last row both fields are
    // bad, but only the name is reported.
    const std::vector<Case> cases = {
        {"valid", {}, ""},
        {"no name", {{"name", NullUniValue}},
         "JSON value is not a string as expected;name field not found;Invalid name;"},
        {"40 bytes", {{"name", UniValue(s40)}}, ""},
        {"41 bytes", {{"name", UniValue(s40 + "a")}}, "name exceeds 40 characters;Invalid name;"},
        {"blanks only", {{"name", UniValue("   ")}}, "name is empty;Invalid name;"},
        {"a blank inside", {{"name", UniValue("a b")}}, "name contains invalid characters;Invalid name;"},
        {"a leading blank", {{"name", UniValue(" ab")}}, "name contains invalid characters;Invalid name;"},
        {"upper case, digits, - and _", {{"name", UniValue("Ab-_9Z")}}, ""},
        {"start 1.5", {{"start_epoch", UniValue(1.5)}},
         "JSON integer out of range;start_epoch field not found;Invalid start:end range;"},
        {"no end", {{"end_epoch", NullUniValue}}, "end_epoch field not found;Invalid start:end range;"},
        {"end equal to start", {{"end_epoch", UniValue(int64_t{1500000000})}},
         "end_epoch <= start_epoch;Invalid start:end range;"},
        {"amount 0", {{"payment_amount", UniValue(0)}}, "payment_amount is negative;Invalid payment amount;"},
        {"amount as text", {{"payment_amount", UniValue("5")}},
         "payment_amount field not found;Invalid payment amount;"},
        {"address of 25", {{"payment_address", UniValue(std::string(25, 'a'))}},
         "incorrect payment_address length;Invalid payment address;"},
        {"address of 36", {{"payment_address", UniValue(std::string(36, '0'))}},
         "incorrect payment_address length;Invalid payment address;"},
        {"a zero", {{"payment_address", UniValue(std::string(33, 'a') + "0")}},
         "payment_address contains invalid characters;Invalid payment address;"},
        {"an O", {{"payment_address", UniValue(std::string(33, 'a') + "O")}},
         "payment_address contains invalid characters;Invalid payment address;"},
        {"an I", {{"payment_address", UniValue(std::string(33, 'a') + "I")}},
         "payment_address contains invalid characters;Invalid payment address;"},
        {"an l", {{"payment_address", UniValue(std::string(33, 'a') + "l")}},
         "payment_address contains invalid characters;Invalid payment address;"},
        {"a bad checksum", {{"payment_address", UniValue(BadChecksumAddress())}},
         "payment_address is invalid;Invalid payment address;"},
        {"a short url", {{"url", UniValue("  abc  ")}}, "url too short;Invalid URL;"},
        {"an open bracket", {{"url", UniValue("http://[::1/path")}}, "url invalid;Invalid URL;"},
        {"no network location", {{"url", UniValue("mailto:[abc")}}, ""},
        {"no url", {{"url", NullUniValue}}, "JSON value is not a string as expected;url field not found;Invalid URL;"},
        {"bad name and bad url", {{"name", UniValue("a b")}, {"url", UniValue("x")}},
         "name contains invalid characters;Invalid name;"},
    };
    for (const Case& c : cases) EXPECT_EQ(Errors(ProposalHex(c.changes)), c.strErrors) << c.name;
}

TEST_F(ProposalValidatorTest, ParsingAndState)
{
    EXPECT_EQ(Errors(""), "JSON parsing error;");
    const std::string strShort = R"([["proposal"]])";
    // The list holds the type name but no object after it, so the structure fails although the
    // JSON itself is readable.
    const std::string strErrors = Errors(govtest::ToHex(strShort));
    // Shows that some detail precedes the closing message, and keeps size() - 20 below from
    // wrapping around on a short text.
    ASSERT_GT(strErrors.size(), std::string(";JSON parsing error;").size());
    EXPECT_EQ(strErrors.substr(strErrors.size() - 20), ";JSON parsing error;");
    const std::string strNumber = "5";
    EXPECT_NE(Errors(govtest::ToHex(strNumber)).find("JSON parsing error;"), std::string::npos);

    // The constructor already parses the hex, so IsJsonValid answers before Validate is called.
    CProposalJsonValidator validator(ProposalHex({{"name", UniValue("a b")}}));
    EXPECT_TRUE(validator.IsJsonValid());
    EXPECT_FALSE(validator.Validate());
    // Messages are appended and not cleared between runs, so the text appears twice.
    EXPECT_FALSE(validator.Validate());
    EXPECT_EQ(validator.GetErrorMessages(), "name contains invalid characters;Invalid name;name contains invalid characters;Invalid name;");
    validator.Reset();
    EXPECT_FALSE(validator.IsJsonValid());
    EXPECT_EQ(validator.GetErrorMessages(), "");
    // A successful load makes the reset validator usable again, with no trace of the earlier
    // failure.
    validator.LoadHexData(ProposalHex());
    EXPECT_TRUE(validator.Validate());
}

TEST(ProposalUrlTest, Table)
{
    struct Case {
        const char* strUrl;
        bool fParsable;
    };
    // Only brackets in the network location count, which is the part between "//" and the next
    // "/". There a bracket without its partner fails, on either side; in a path, or in a text
    // without "//", it does no harm. An empty location passes.
    const std::vector<Case> cases = {
        {"https://example.org", true},  {"http://[::1]:80/x", true}, {"http://[::1/x", false},
        {"http://::1]/x", false},       {"http://a/[b", true},       {"example.org[", true},
        {"//[x", false},                {"//", true},
    };
    for (const Case& c : cases) EXPECT_EQ(CProposalJsonValidator::IsUrlParsable(c.strUrl), c.fParsable) << c.strUrl;
    // Only the ends are trimmed; the blank inside stays.
    EXPECT_EQ(TrimWhitespace(" \f\n\r\t\vab c\t"), "ab c");
    EXPECT_EQ(TrimWhitespace(" \t "), "");
}

} // namespace
