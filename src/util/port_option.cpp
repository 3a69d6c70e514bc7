/*
 * Reads port options and writes endpoints as text. ReadPortOption looks the option up and leaves
 * its value to ParsePortText; GetPortOption builds on it and turns a missing port into an
 * exception carrying the same message.
 */
#include "util/port_option.h"

#include "util/arguments.h"
#include "util/format.h"

#include <stdexcept>

std::optional<uint16_t> ParsePortText(const std::string& text, PortZero zero)
{
    if (text.empty()) return std::nullopt;
    uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<uint32_t>(c - '0');
        // Tested after each digit, so port never exceeds 655359 and a long run of digits cannot
        // wrap round to a valid port.
        if (port > 65535) return std::nullopt;
    }
    if (port == 0 && zero == PortZero::REFUSED) return std::nullopt;
    return static_cast<uint16_t>(port);
}

std::string InvalidPortMessage(const std::string& name, const std::string& value)
{
    return FormatToString("Invalid port %s=%s: a port is a whole number from 1 to 65535", name, value);
}

std::optional<uint16_t> ReadPortOption(const std::string& name, uint16_t nDefault, std::string* error, PortZero zero)
{
    // The default is returned unchecked, so a default of 0 passes even with PortZero::REFUSED.
    if (!IsArgSet(name)) return nDefault;
    const std::string value = GetArgString(name, "");
    const std::optional<uint16_t> port = ParsePortText(value, zero);
    if (!port && error) *error = InvalidPortMessage(name, value);
    return port;
}

uint16_t GetPortOption(const std::string& name, uint16_t nDefault, PortZero zero)
{
    std::string error;
    const std::optional<uint16_t> port = ReadPortOption(name, nDefault, &error, zero);
    if (!port) throw std::runtime_error(error);
    return *port;
}

std::string HostPortText(const std::string& host, uint16_t port)
{
    // Any colon marks the host as IPv6, so the host must be passed without brackets and without a
    // port.
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}
