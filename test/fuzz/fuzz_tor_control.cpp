// What the Tor control port sends (reply lines and their fields) and the fulfilled-request
// payload read from its cache file. Parsing never crashes; a payload that reads writes back to
// bytes that read to the same record.
#include "net/netfulfilledman.h"
#include "net/tor_reply.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>

namespace {

void CheckReplyLine(const std::string& text)
{
    const auto split = SplitTorReplyLine(text);
    if (split.first.size() + split.second.size() > text.size()) std::abort();
    size_t total = 0;
    for (const auto& field : ParseTorReplyFields(text)) total += field.first.size() + field.second.size();
    if (total > text.size()) std::abort();
}

std::string Payload(const CFulfilledRequestManager& manager)
{
    CDataStream out(SER_DISK, CLIENT_VERSION);
    out << manager;
    return out.str();
}

void CheckPayload(const uint8_t* data, size_t size)
{
    CDataStream in(data, data + size, SER_DISK, CLIENT_VERSION);
    CFulfilledRequestManager manager;
    try {
        in >> manager;
    } catch (const std::ios_base::failure&) {
        // A failed read leaves the record empty, as it was.
        if (Payload(manager) != std::string(1, '\0')) std::abort();
        return;
    }
    const std::string written = Payload(manager);
    CDataStream again(written.data(), written.data() + written.size(), SER_DISK, CLIENT_VERSION);
    CFulfilledRequestManager reread;
    again >> reread;
    if (!again.empty() || Payload(reread) != written) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckReplyLine(std::string(reinterpret_cast<const char*>(data), size));
    CheckPayload(data, size);
    return 0;
}
