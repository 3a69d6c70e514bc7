// The script verification flags: an unsigned 32-bit set of optional rules that every caller of the
// interpreter passes. Bits not listed here are ignored.
#ifndef ZORVANE_SCRIPT_SCRIPT_FLAGS_H
#define ZORVANE_SCRIPT_SCRIPT_FLAGS_H

enum : unsigned int {
    SCRIPT_VERIFY_NONE = 0,

    // Run the redeem script of pay-to-script-hash outputs.
    SCRIPT_VERIFY_P2SH = (1U << 0),

    // Signatures must be strict DER with a defined hash type; public keys must be 33-byte compressed
    // or 65-byte uncompressed.
    SCRIPT_VERIFY_STRICTENC = (1U << 1),

    // Non-empty signatures must be strict DER.
    SCRIPT_VERIFY_DERSIG = (1U << 2),

    // Non-empty signatures must be strict DER with S at most half the curve order.
    SCRIPT_VERIFY_LOW_S = (1U << 3),

    // The extra element that CHECKMULTISIG consumes must be empty.
    SCRIPT_VERIFY_NULLDUMMY = (1U << 4),

    // The scriptSig must consist of pushes only.
    SCRIPT_VERIFY_SIGPUSHONLY = (1U << 5),

    // Pushes must use their shortest form and numbers their minimal encoding.
    SCRIPT_VERIFY_MINIMALDATA = (1U << 6),

    // Executing NOP1, NOP4..NOP10, or a lock-time opcode whose own flag is off, fails.
    SCRIPT_VERIFY_DISCOURAGE_UPGRADABLE_NOPS = (1U << 7),

    // Exactly one element must remain after verification; only together with SCRIPT_VERIFY_P2SH.
    SCRIPT_VERIFY_CLEANSTACK = (1U << 8),

    // OP_CHECKLOCKTIMEVERIFY checks the transaction's lock time instead of doing nothing.
    SCRIPT_VERIFY_CHECKLOCKTIMEVERIFY = (1U << 9),

    // OP_CHECKSEQUENCEVERIFY checks the input's relative lock time instead of doing nothing.
    SCRIPT_VERIFY_CHECKSEQUENCEVERIFY = (1U << 10),

    // Replay protection: every non-empty signature must carry SIGHASH_FORKID, and signatures that
    // carry it hash the fork id into their hash type.
    SCRIPT_ENABLE_SIGHASH_FORKID = (1U << 16),
};

// The flags every block must satisfy: pay-to-script-hash and the replay-protected signature hash.
constexpr unsigned int MANDATORY_SCRIPT_VERIFY_FLAGS = SCRIPT_VERIFY_P2SH | SCRIPT_ENABLE_SIGHASH_FORKID;
static_assert(MANDATORY_SCRIPT_VERIFY_FLAGS == 0x10001, "the mandatory flags are fixed");

// The relay policy's flags: the mandatory ones plus every encoding and upgrade rule.
constexpr unsigned int STANDARD_SCRIPT_VERIFY_FLAGS =
    MANDATORY_SCRIPT_VERIFY_FLAGS | SCRIPT_VERIFY_STRICTENC | SCRIPT_VERIFY_DERSIG | SCRIPT_VERIFY_LOW_S |
    SCRIPT_VERIFY_NULLDUMMY | SCRIPT_VERIFY_MINIMALDATA | SCRIPT_VERIFY_DISCOURAGE_UPGRADABLE_NOPS |
    SCRIPT_VERIFY_CLEANSTACK | SCRIPT_VERIFY_CHECKLOCKTIMEVERIFY | SCRIPT_VERIFY_CHECKSEQUENCEVERIFY;
static_assert(STANDARD_SCRIPT_VERIFY_FLAGS == 0x107df, "the standard flags are fixed");

// The standard flags a block need not satisfy; an input failing only these is non-standard, not invalid.
constexpr unsigned int STANDARD_NOT_MANDATORY_VERIFY_FLAGS =
    STANDARD_SCRIPT_VERIFY_FLAGS & ~MANDATORY_SCRIPT_VERIFY_FLAGS;

#endif // ZORVANE_SCRIPT_SCRIPT_FLAGS_H
