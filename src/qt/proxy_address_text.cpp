/*
 * Splits and joins proxy texts so that the colons inside an IPv6 address are not mistaken for the
 * port separator.
 */
#include "qt/proxy_address_text.h"

ProxyAddressParts SplitProxyAddress(const QString& text)
{
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        // "[::1]:9050" has its "]" at 4, giving "::1" and "9050"; without a "]" the last-colon
        // rule below applies.
        if (close > 0) {
            const QString rest = text.mid(close + 1);
            return {text.mid(1, close - 1), rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : QString()};
        }
    }
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) return {text, QString()};
    return {text.left(colon), text.mid(colon + 1)};
}

QString JoinProxyAddress(const QString& address, const QString& port)
{
    const QString host = address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    return host + QLatin1Char(':') + port;
}
