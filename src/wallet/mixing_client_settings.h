// What the wallet reads and sets of the mixing client's settings. The client lives in a later
// layer; the values live here so that the wallet can use them without reaching up, and the client
// reads and writes the same object.
#ifndef ZORVANE_WALLET_MIXING_CLIENT_SETTINGS_H
#define ZORVANE_WALLET_MIXING_CLIENT_SETTINGS_H

#include <atomic>
#include <limits>

inline constexpr int DEFAULT_MIXING_ROUNDS = 2;
inline constexpr int DEFAULT_MIXING_AMOUNT = 1000;

struct CMixingClientSettings {
    // Mixing rounds an output needs to count as anonymized.
    std::atomic<int> nRounds{DEFAULT_MIXING_ROUNDS};
    // Whole coins to keep mixed.
    std::atomic<int> nAmount{DEFAULT_MIXING_AMOUNT};
    // Automatic mixing: set by the "start" of the mixing command, cleared by its "stop" and when
    // the wallet renews its key pool (the old keys' backups no longer cover new mixing outputs).
    std::atomic<bool> fEnableAutoMixing{false};
    // Multi-session mode: no waiting for a block between sessions.
    std::atomic<bool> fCloakPayMultiSession{false};
    // The block count the GUI last computed its mixing progress at; the largest int makes the
    // next update recompute it.
    std::atomic<int> nGuiBlockCount{std::numeric_limits<int>::max()};
    // Liquidity-provider level: non-zero offers the least mixed coins first.
    std::atomic<int> nLiquidityProvider{0};
    // Back the wallet up when mixing has used up most keys since the latest backup; the GUI clears
    // it and backs up itself.
    std::atomic<bool> fAutoBackupWhenLow{true};
};

extern CMixingClientSettings mixingClientSettings;

#endif // ZORVANE_WALLET_MIXING_CLIENT_SETTINGS_H
