// The port options ("-port", "-rpcport"): read by the node, the graphical program and the RPC client
// alike, so a value that is not a port is refused by each of them with the same message.
#ifndef ZORVANE_UTIL_PORT_OPTION_H
#define ZORVANE_UTIL_PORT_OPTION_H

#include <cstdint>
#include <optional>
#include <string>

// Whether 0 reads as a port. Only a server run inside a test binds "any free port" that way: the
// programs refuse it at start-up like any other value that is no port.
enum class PortZero { REFUSED, ANY_FREE_PORT };

// A port in text: decimal digits only (no sign, no white space), a whole number from 1 to 65535
// (0 too with PortZero::ANY_FREE_PORT).
std::optional<uint16_t> ParsePortText(const std::string& text, PortZero zero = PortZero::REFUSED);

// The message for a port option whose value is not a port: it names the option and the value.
std::string InvalidPortMessage(const std::string& name, const std::string& value);

// The option's port, or nDefault when the option is absent. A value that is not a port gives no
// port and, when error is given, InvalidPortMessage in *error.
std::optional<uint16_t> ReadPortOption(const std::string& name, uint16_t nDefault, std::string* error = nullptr,
                                       PortZero zero = PortZero::REFUSED);

// ReadPortOption for code that runs after the option was checked (start-up refuses a bad value
// before any layer reads it): throws std::runtime_error with the message when the value is no port.
uint16_t GetPortOption(const std::string& name, uint16_t nDefault, PortZero zero = PortZero::REFUSED);

// An endpoint as users write it: "127.0.0.1:18332", with an IPv6 host in brackets ("[::1]:18332").
std::string HostPortText(const std::string& host, uint16_t port);

#endif // ZORVANE_UTIL_PORT_OPTION_H
