// The three seams of the test network's node (zorvane-testnet-node), installed before start-up:
// - "-testcollaterals=<file>": the listed outpoints (testnet_collaterals.h) read as masternode
//   collaterals by the masternode layer's collateral lookup and by the wallet's collateral search
//   behind the masternode start commands. A relative path is taken from the network's data
//   directory.
// - "-testsporkkey": the committed regtest test key (test/data/spork_regtest_pubkey.hex, its
//   private half in spork_regtest_key.wif) becomes regtest's spork key, so that a node started
//   with "-sporkkey=<that private half>" signs sporks.
// - "-testloopbackaddresses": loopback addresses count as routable for the local-address table and
//   the masternode list (SetLoopbackCountsAsRoutable), so that masternodes on 127.0.0.1 find their
//   endpoint and are served in the whole list.
// All three are refused off regtest.
#ifndef ZORVANE_TEST_HARNESS_TESTNET_SEAMS_H
#define ZORVANE_TEST_HARNESS_TESTNET_SEAMS_H

#include <string>

// Hex text of the committed test spork key's public half.
extern const char* const TEST_SPORK_PUBKEY;

// Reads the three options and installs what they ask for. Requires parsed arguments and a selected
// network; runs once, on the main thread, before start-up. False with strError filled when any
// is given off regtest or the collateral file cannot be read; nothing is installed then.
bool InstallTestnetSeams(std::string& strError);

#endif // ZORVANE_TEST_HARNESS_TESTNET_SEAMS_H
