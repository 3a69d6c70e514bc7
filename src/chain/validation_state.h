// The outcome of a validation check: valid, invalid (with a penalty for the peer that sent the
// object) or a local error, with the reject code and short reason that a reject message carries.
// A plain value: copied and destroyed like any value, no locks.
#ifndef ZORVANE_CHAIN_VALIDATION_STATE_H
#define ZORVANE_CHAIN_VALIDATION_STATE_H

#include <string>

// Reject codes. The codes below REJECT_INTERNAL travel in reject messages, so their values are
// part of the protocol; codes from REJECT_INTERNAL on are the node's own and never sent.
inline constexpr unsigned int REJECT_MALFORMED = 0x01;
inline constexpr unsigned int REJECT_INVALID = 0x10;
inline constexpr unsigned int REJECT_OBSOLETE = 0x11;
inline constexpr unsigned int REJECT_DUPLICATE = 0x12;
inline constexpr unsigned int REJECT_NONSTANDARD = 0x40;
inline constexpr unsigned int REJECT_INSUFFICIENTFEE = 0x42;
inline constexpr unsigned int REJECT_INTERNAL = 0x100;
inline constexpr unsigned int REJECT_HIGHFEE = 0x100;
inline constexpr unsigned int REJECT_ALREADY_KNOWN = 0x101;
inline constexpr unsigned int REJECT_CONFLICT = 0x102;

class CValidationState
{
public:
    // Records the code, reason, corruption flag and debug message; unless the state is already in
    // error mode, also adds level to the DoS score and marks the state invalid. Returns ret.
    bool DoS(int level, bool ret = false, unsigned int chRejectCodeIn = 0, const std::string& strRejectReasonIn = "",
             bool corruptionIn = false, const std::string& strDebugMessageIn = "")
    {
        chRejectCode = chRejectCodeIn;
        strRejectReason = strRejectReasonIn;
        corruptionPossible = corruptionIn;
        strDebugMessage = strDebugMessageIn;
        if (mode == MODE_ERROR) return ret;
        nDoS += level;
        mode = MODE_INVALID;
        return ret;
    }
    // DoS with no score.
    bool Invalid(bool ret = false, unsigned int chRejectCodeIn = 0, const std::string& strRejectReasonIn = "",
                 const std::string& strDebugMessageIn = "")
    {
        return DoS(0, ret, chRejectCodeIn, strRejectReasonIn, false, strDebugMessageIn);
    }
    // A local failure, not the object's fault. The first reason given while still valid is kept.
    bool Error(const std::string& strRejectReasonIn)
    {
        if (mode == MODE_VALID) strRejectReason = strRejectReasonIn;
        mode = MODE_ERROR;
        return false;
    }

    bool IsValid() const { return mode == MODE_VALID; }
    bool IsInvalid() const { return mode == MODE_INVALID; }
    // Also hands out the DoS score when the state is invalid.
    bool IsInvalid(int& nDoSOut) const
    {
        if (IsInvalid()) {
            nDoSOut = nDoS;
            return true;
        }
        return false;
    }
    bool IsError() const { return mode == MODE_ERROR; }
    // The failure may come from a damaged copy of valid data (a mutated transaction list), so the
    // object must not be remembered as invalid.
    bool CorruptionPossible() const { return corruptionPossible; }

    unsigned int GetRejectCode() const { return chRejectCode; }
    const std::string& GetRejectReason() const { return strRejectReason; }
    const std::string& GetDebugMessage() const { return strDebugMessage; }

private:
    enum Mode { MODE_VALID, MODE_INVALID, MODE_ERROR };
    Mode mode = MODE_VALID;
    int nDoS = 0;
    std::string strRejectReason;
    unsigned int chRejectCode = 0;
    bool corruptionPossible = false;
    std::string strDebugMessage;
};

// "<reason>[, <debug message>] (code <code>)"; the debug part only when the message is not empty.
std::string FormatStateMessage(const CValidationState& state);

#endif // ZORVANE_CHAIN_VALIDATION_STATE_H
