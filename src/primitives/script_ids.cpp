/*
 * Derives a script's id by hashing its bytes with Hash160.
 */
#include "primitives/script_ids.h"

#include "crypto/hash.h"
#include "primitives/script.h"

CScriptID::CScriptID(const CScript& in) : RawId(Hash160(in.begin(), in.end())) {}
