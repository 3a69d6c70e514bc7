// Installs the payment store into the seams it answers: the coinbase rules and payee lookups of
// validation, the miner's coinbase payments, the inventory stores and payloads of types 7 and 8,
// the synchronisation's payment questions, the "mnget"/"mnw" handler, the maintenance step that
// cleans the store and the new tips. Wraps what is installed before; call it from
// InstallMasternodeLayer, after the list's own stores.
#ifndef ZORVANE_MASTERNODE_PAYMENT_SEAMS_H
#define ZORVANE_MASTERNODE_PAYMENT_SEAMS_H

void InstallMasternodePayments();

#endif // ZORVANE_MASTERNODE_PAYMENT_SEAMS_H
