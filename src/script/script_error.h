// The result codes of every script routine, and their message texts. The numeric values are part
// of what callers log and compare; they never change.
#ifndef ZORVANE_SCRIPT_SCRIPT_ERROR_H
#define ZORVANE_SCRIPT_SCRIPT_ERROR_H

enum ScriptError {
    SCRIPT_ERR_OK = 0,
    SCRIPT_ERR_UNKNOWN_ERROR,
    SCRIPT_ERR_EVAL_FALSE,
    SCRIPT_ERR_OP_RETURN,

    // Limits
    SCRIPT_ERR_SCRIPT_SIZE,
    SCRIPT_ERR_PUSH_SIZE,
    SCRIPT_ERR_OP_COUNT,
    SCRIPT_ERR_STACK_SIZE,
    SCRIPT_ERR_SIG_COUNT,
    SCRIPT_ERR_PUBKEY_COUNT,

    // Failed verify operations
    SCRIPT_ERR_VERIFY,
    SCRIPT_ERR_EQUALVERIFY,
    SCRIPT_ERR_CHECKMULTISIGVERIFY,
    SCRIPT_ERR_CHECKSIGVERIFY,
    SCRIPT_ERR_NUMEQUALVERIFY,

    // Logical and other errors
    SCRIPT_ERR_BAD_OPCODE,
    SCRIPT_ERR_DISABLED_OPCODE,
    SCRIPT_ERR_INVALID_STACK_OPERATION,
    SCRIPT_ERR_INVALID_ALTSTACK_OPERATION,
    SCRIPT_ERR_UNBALANCED_CONDITIONAL,

    // Lock times
    SCRIPT_ERR_NEGATIVE_LOCKTIME,
    SCRIPT_ERR_UNSATISFIED_LOCKTIME,

    // Encoding rules of the verification flags
    SCRIPT_ERR_SIG_HASHTYPE,
    SCRIPT_ERR_SIG_DER,
    SCRIPT_ERR_MINIMALDATA,
    SCRIPT_ERR_SIG_PUSHONLY,
    SCRIPT_ERR_SIG_HIGH_S,
    SCRIPT_ERR_SIG_NULLDUMMY,
    SCRIPT_ERR_PUBKEYTYPE,
    SCRIPT_ERR_CLEANSTACK,

    // Soft-fork safeness
    SCRIPT_ERR_DISCOURAGE_UPGRADABLE_NOPS,

    // Replay protection
    SCRIPT_ERR_SIG_FORKID,

    SCRIPT_ERR_ERROR_COUNT
};

// The constant message text of a code. SCRIPT_ERR_CLEANSTACK and every value outside the table
// give "unknown error". Never fails.
const char* ScriptErrorString(ScriptError error);

#endif // ZORVANE_SCRIPT_SCRIPT_ERROR_H
