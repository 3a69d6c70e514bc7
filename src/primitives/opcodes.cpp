/*
 * Maps an opcode to its constant display text. Values from OP_PUSHDATA1 to OP_NOP10 index a table
 * by their distance from the first; the rest are settled by separate tests.
 */
#include "primitives/opcodes.h"

namespace {
// The named opcodes OP_PUSHDATA1 (0x4c) to OP_NOP10 (0xb9), in opcode order.
constexpr const char* kNamedOps[] = {
    "OP_PUSHDATA1", "OP_PUSHDATA2", "OP_PUSHDATA4", "-1", "OP_RESERVED", "1", "2", "3",
    "4", "5", "6", "7", "8", "9", "10", "11",
    "12", "13", "14", "15", "16", "OP_NOP", "OP_VER", "OP_IF",
    "OP_NOTIF", "OP_VERIF", "OP_VERNOTIF", "OP_ELSE", "OP_ENDIF", "OP_VERIFY", "OP_RETURN", "OP_TOALTSTACK",
    "OP_FROMALTSTACK", "OP_2DROP", "OP_2DUP", "OP_3DUP", "OP_2OVER", "OP_2ROT", "OP_2SWAP", "OP_IFDUP",
    "OP_DEPTH", "OP_DROP", "OP_DUP", "OP_NIP", "OP_OVER", "OP_PICK", "OP_ROLL", "OP_ROT",
    "OP_SWAP", "OP_TUCK", "OP_CAT", "OP_SUBSTR", "OP_LEFT", "OP_RIGHT", "OP_SIZE", "OP_INVERT",
    "OP_AND", "OP_OR", "OP_XOR", "OP_EQUAL", "OP_EQUALVERIFY", "OP_RESERVED1", "OP_RESERVED2", "OP_1ADD",
    "OP_1SUB", "OP_2MUL", "OP_2DIV", "OP_NEGATE", "OP_ABS", "OP_NOT", "OP_0NOTEQUAL", "OP_ADD",
    "OP_SUB", "OP_MUL", "OP_DIV", "OP_MOD", "OP_LSHIFT", "OP_RSHIFT", "OP_BOOLAND", "OP_BOOLOR",
    "OP_NUMEQUAL", "OP_NUMEQUALVERIFY", "OP_NUMNOTEQUAL", "OP_LESSTHAN", "OP_GREATERTHAN", "OP_LESSTHANOREQUAL", "OP_GREATERTHANOREQUAL", "OP_MIN",
    "OP_MAX", "OP_WITHIN", "OP_RIPEMD160", "OP_SHA1", "OP_SHA256", "OP_HASH160", "OP_HASH256", "OP_CODESEPARATOR",
    "OP_CHECKSIG", "OP_CHECKSIGVERIFY", "OP_CHECKMULTISIG", "OP_CHECKMULTISIGVERIFY", "OP_NOP1", "OP_CHECKLOCKTIMEVERIFY", "OP_CHECKSEQUENCEVERIFY", "OP_NOP4",
    "OP_NOP5", "OP_NOP6", "OP_NOP7", "OP_NOP8", "OP_NOP9", "OP_NOP10",
};
// Checks the count alone: 0xb9 - 0x4c + 1 = 110 entries. A missing or extra name stops the build,
// but the order must be kept by hand.
static_assert(sizeof(kNamedOps) / sizeof(kNamedOps[0]) == OP_NOP10 - OP_PUSHDATA1 + 1, "one name per opcode");
} // namespace

const char* GetOpName(opcodetype opcode)
{
    // Keeps the low byte, so a value above 0xff is named by that byte.
    const unsigned int op = static_cast<unsigned int>(opcode) & 0xff;
    if (op == OP_0) return "0";
    // OP_DUP is 0x76, and 0x76 - 0x4c = 42 is its place in the table. Opcodes with two enum names
    // have one text: 0xb1 gives OP_CHECKLOCKTIMEVERIFY, not OP_NOP2.
    if (op >= OP_PUSHDATA1 && op <= OP_NOP10) return kNamedOps[op - OP_PUSHDATA1];
    if (op == OP_INVALIDOPCODE) return "OP_INVALIDOPCODE";
    return "OP_UNKNOWN";
}
