#include "qt/proxy_address_validator.h"

#include "net/lookup.h"
#include "net/proxy.h"

namespace {
// The port assumed when the text names none; only the address is judged.
constexpr uint16_t DEFAULT_PROXY_PORT = 9050;
} // namespace

ProxyAddressValidator::ProxyAddressValidator(QObject* parent) : QValidator(parent) {}

QValidator::State ProxyAddressValidator::validate(QString& input, int& /*pos*/) const
{
    const CProxySetting setting(ParseNumericEndpoint(input.toStdString(), DEFAULT_PROXY_PORT), true);
    return setting.IsValid() ? Acceptable : Invalid;
}
