#include "key/signature_der.h"

#include <cstring>

namespace {

// Reads one DER length at input[*pos] (the position after the tag). Short form: the byte itself.
// Long form: 0x80 | n, then n big-endian length bytes of which leading zeros are skipped; seven
// significant bytes at most. False when a byte is missing or the length does not fit.
bool ReadLength(const unsigned char* input, size_t inputlen, size_t* pos, size_t* len)
{
    if (*pos == inputlen) return false;
    size_t lenbyte = input[(*pos)++];
    if ((lenbyte & 0x80) == 0) {
        *len = lenbyte;
        return true;
    }
    lenbyte -= 0x80;
    if (lenbyte > inputlen - *pos) return false;
    while (lenbyte > 0 && input[*pos] == 0) {
        ++*pos;
        --lenbyte;
    }
    if (lenbyte >= 8) return false;
    size_t value = 0;
    while (lenbyte > 0) {
        value = (value << 8) + input[(*pos)++];
        --lenbyte;
    }
    *len = value;
    return true;
}

// Reads an INTEGER header at input[*pos]: tag 0x02, a length, and that many content bytes, which
// must lie inside the input. On success *start is where the content begins and *pos is after it.
bool ReadInteger(const unsigned char* input, size_t inputlen, size_t* pos, size_t* start, size_t* len)
{
    if (*pos == inputlen || input[*pos] != 0x02) return false;
    ++*pos;
    if (!ReadLength(input, inputlen, pos, len)) return false;
    if (*len > inputlen - *pos) return false;
    *start = *pos;
    *pos += *len;
    return true;
}

// Copies an integer's content right-aligned into out[0..31], dropping leading zeros. False when
// more than 32 significant bytes remain.
bool CopyInteger(const unsigned char* content, size_t len, unsigned char out[32])
{
    while (len > 0 && *content == 0) {
        ++content;
        --len;
    }
    if (len > 32) return false;
    std::memcpy(out + 32 - len, content, len);
    return true;
}

} // namespace

int ecdsa_signature_parse_der_lax(const secp256k1_context* ctx, secp256k1_ecdsa_signature* sig,
                                  const unsigned char* input, size_t inputlen)
{
    unsigned char tmpsig[64] = {0};
    // Whatever happens below, *sig is a well-formed (all-zero, never valid) signature.
    secp256k1_ecdsa_signature_parse_compact(ctx, sig, tmpsig);

    size_t pos = 0;
    if (pos == inputlen || input[pos] != 0x30) return 0;
    ++pos;

    // The sequence length constrains nothing; its long form only has to fit.
    if (pos == inputlen) return 0;
    size_t lenbyte = input[pos++];
    if (lenbyte & 0x80) {
        lenbyte -= 0x80;
        if (lenbyte > inputlen - pos) return 0;
        pos += lenbyte;
    }

    size_t rpos, rlen, spos, slen;
    if (!ReadInteger(input, inputlen, &pos, &rpos, &rlen)) return 0;
    if (!ReadInteger(input, inputlen, &pos, &spos, &slen)) return 0;

    bool overflow = !CopyInteger(input + rpos, rlen, tmpsig);
    if (!overflow) overflow = !CopyInteger(input + spos, slen, tmpsig + 32);
    if (!overflow) overflow = !secp256k1_ecdsa_signature_parse_compact(ctx, sig, tmpsig);
    if (overflow) {
        std::memset(tmpsig, 0, sizeof(tmpsig));
        secp256k1_ecdsa_signature_parse_compact(ctx, sig, tmpsig);
    }
    return 1;
}
