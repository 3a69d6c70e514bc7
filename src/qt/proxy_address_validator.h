// ProxyAddressValidator: accepts a numeric proxy address (IPv4, IPv6 or an onion address, with
// or without a port); names are not looked up, so host names are refused. Stateless.
#ifndef ZORVANE_QT_PROXY_ADDRESS_VALIDATOR_H
#define ZORVANE_QT_PROXY_ADDRESS_VALIDATOR_H

#include <QValidator>

class ProxyAddressValidator : public QValidator
{
    Q_OBJECT

public:
    explicit ProxyAddressValidator(QObject* parent);

    // Acceptable or Invalid, never Intermediate.
    State validate(QString& input, int& pos) const override;
};

#endif // ZORVANE_QT_PROXY_ADDRESS_VALIDATOR_H
