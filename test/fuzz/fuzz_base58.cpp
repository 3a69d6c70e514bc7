// Untrusted address and key texts: decoding never crashes, and what decodes encodes back to a text
// that decodes to the same bytes.
#include "chainparams/chainparams.h"
#include "textforms/base58.h"
#include "textforms/base58_address.h"
#include "textforms/base58_secret.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The comma expression selects the network once, on the first input; later inputs reuse it.
    static const bool selected = (SelectParams("main"), true);
    (void)selected;
    // Built with an explicit length, so zero bytes inside the input stay part of the text.
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<unsigned char> bytes;
    if (DecodeBase58(text, bytes)) {
        std::vector<unsigned char> again;
        // Compares bytes rather than texts, so an input that encodes back to a different spelling
        // still passes. The abort is what reports a mismatch to the fuzzer.
        if (!DecodeBase58(EncodeBase58(bytes), again) || again != bytes) std::abort();
    }
    if (DecodeBase58Check(text, bytes)) {
        std::vector<unsigned char> again;
        if (!DecodeBase58Check(EncodeBase58Check(bytes), again) || again != bytes) std::abort();
    }

    CFerroxAddress address(text);
    if (address.IsValid()) {
        (void)address.Get();
        // Here the address's own text is the reference: parsing it again must reproduce it.
        if (CFerroxAddress(address.ToString()).ToString() != address.ToString()) std::abort();
    }
    CFerroxSecret secret;
    if (secret.SetString(text) && secret.IsValid()) {
        (void)secret.GetKey();
    }
    return 0;
}
