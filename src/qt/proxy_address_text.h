// The stored form of a proxy setting, "address:port". An IPv6 address is bracketed
// ("[::1]:9050"), the form "-proxy" reads; IPv4 addresses are written bare. Pure functions.
#ifndef ZORVANE_QT_PROXY_ADDRESS_TEXT_H
#define ZORVANE_QT_PROXY_ADDRESS_TEXT_H

#include <QString>

struct ProxyAddressParts {
    QString address;
    QString port;
};

// Never fails: a bracketed address ends at its "]" and the port follows a ":" after it;
// otherwise the port is the text after the last ":" and the address what comes before. Without a
// ":" the whole text is the address and the port is empty.
ProxyAddressParts SplitProxyAddress(const QString& text);
// address ":" port, the address bracketed when it holds a ":".
QString JoinProxyAddress(const QString& address, const QString& port);

#endif // ZORVANE_QT_PROXY_ADDRESS_TEXT_H
