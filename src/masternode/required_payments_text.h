// The payees a block height requires, as the "masternode winners" and "current" answers show them.
#ifndef ZORVANE_MASTERNODE_REQUIRED_PAYMENTS_TEXT_H
#define ZORVANE_MASTERNODE_REQUIRED_PAYMENTS_TEXT_H

#include <string>

// "Unknown" when the height has no payee record, else "<address>:<votes>" per payee joined by ", ".
// Takes the payment store's lock.
std::string GetRequiredPaymentsString(int nBlockHeight);

#endif // ZORVANE_MASTERNODE_REQUIRED_PAYMENTS_TEXT_H
