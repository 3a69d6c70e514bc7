/*
 * Exercises CHDChain and CHDPubKey: the account list, the way a mnemonic becomes a seed and an id,
 * the BIP44 derivation path and the stream forms. ChainFromWords supplies a chain whose seed is
 * the same on each call, so derived keys and sizes can be compared with independent results.
 * Derivation and key paths depend on the globally selected network, so a test has to switch
 * network before it derives.
 */
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "key/hdchain.h"
#include "serialize/streams.h"
#include "serialize/version.h"
#include "util/base_chain_params.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Set in a child index to ask for hardened derivation: 44 | H is 0x8000002c, written 44' in a
// path.
constexpr uint32_t H = 0x80000000;

const SecureString kWords("legal winner thank year wave sausage worth useful legal winner thank yellow");

// Each test starts on the main network and leaves it selected.
class HDChainTest : public ::testing::Test
{
protected:
    void SetUp() override { SelectParams(CBaseChainParams::MAIN); }
    void TearDown() override { SelectParams(CBaseChainParams::MAIN); }
};

// EXPECT is used because ASSERT needs a function that returns void, so a failed SetMnemonic is
// reported but the chain is still returned.
CHDChain ChainFromWords()
{
    CHDChain chain;
    EXPECT_TRUE(chain.SetMnemonic(kWords, SecureString("pass"), true));
    return chain;
}

TEST_F(HDChainTest, NullChainAndAccounts)
{
    CHDChain chain;
    EXPECT_TRUE(chain.IsNull());
    EXPECT_EQ(chain.CountAccounts(), 1u);
    CHDAccount acc;
    // A value other than zero shows that GetAccount overwrites the struct it is given.
    acc.nExternalChainCounter = 9;
    ASSERT_TRUE(chain.GetAccount(0, acc));
    EXPECT_EQ(acc.nExternalChainCounter, 0u);
    EXPECT_EQ(acc.nInternalChainCounter, 0u);
    // With one account, index 0 is valid and index 1 is already out of range for both calls.
    EXPECT_FALSE(chain.GetAccount(1, acc));
    EXPECT_FALSE(chain.SetAccount(1, acc));

    chain.AddAccount();
    EXPECT_EQ(chain.CountAccounts(), 2u);
    acc.nExternalChainCounter = 5;
    acc.nInternalChainCounter = 7;
    ASSERT_TRUE(chain.SetAccount(1, acc));
    CHDAccount back;
    ASSERT_TRUE(chain.GetAccount(1, back));
    EXPECT_EQ(back.nExternalChainCounter, 5u);
    EXPECT_EQ(back.nInternalChainCounter, 7u);

    // A seed without its id is still null.
    EXPECT_FALSE(chain.SetSeed(SecureVector(64, 1), false));
    EXPECT_TRUE(chain.IsNull());
    EXPECT_TRUE(chain.SetSeed(SecureVector(64, 1), true));
    EXPECT_EQ(chain.GetID(), chain.GetSeedHash());

    chain.SetNull();
    EXPECT_TRUE(chain.IsNull());
    EXPECT_EQ(chain.CountAccounts(), 1u);
}

TEST_F(HDChainTest, SetMnemonicMakesSeedAndIdOnce)
{
    CHDChain chain;
    // Empty words with the update flag make the chain generate its own phrase; the 23 spaces
    // counted below mean 24 words.
    ASSERT_TRUE(chain.SetMnemonic(SecureString(), SecureString(), true));
    SecureString words, pass;
    ASSERT_TRUE(chain.GetMnemonic(words, pass));
    EXPECT_EQ(std::count(words.begin(), words.end(), ' ') + 1, 24);
    EXPECT_TRUE(CMnemonic::Check(words));
    const SecureVector seed = chain.GetSeed();
    EXPECT_EQ(seed.size(), 64u);
    EXPECT_EQ(chain.GetID(), Hash(seed.begin(), seed.end()));

    // A second seed is refused and changes nothing.
    EXPECT_FALSE(chain.SetMnemonic(kWords, SecureString(), true));
    SecureString words2, pass2;
    ASSERT_TRUE(chain.GetMnemonic(words2, pass2));
    EXPECT_EQ(words2, words);
    EXPECT_EQ(chain.GetSeed(), seed);

    // The stored seed is the mnemonic seed of the words and passphrase.
    CHDChain fromWords = ChainFromWords();
    SecureVector expected;
    CMnemonic::ToSeed(kWords, "pass", expected);
    EXPECT_EQ(fromWords.GetSeed(), expected);
}

TEST_F(HDChainTest, InvalidMnemonicThrowsWithoutTheWords)
{
    CHDChain chain;
    // 20 bytes are 160 bits; with 5 checksum bits that is 165 / 11 = 15 words, a phrase FromData
    // makes but SetMnemonic refuses.
    const SecureString fifteen = CMnemonic::FromData(SecureVector(20, 3), 20);
    try {
        chain.SetMnemonic(fifteen, SecureString(), true);
        FAIL() << "15 words were accepted";
    } catch (const std::runtime_error& e) {
        // Comparing the whole message proves that it carries no part of the phrase.
        EXPECT_STREQ(e.what(), "SetMnemonic: invalid mnemonic");
    }
    EXPECT_TRUE(chain.IsNull());
    SecureString words, pass;
    EXPECT_FALSE(chain.GetMnemonic(words, pass));

    // Without the update flag the bytes are stored as given (decrypted or encrypted forms).
    const SecureVector raw = {0x01, 0xff, 0x00, 0x7f};
    // The bytes are stored although the result is false, as the chain is still null. On the seeded
    // chain below such a call returns true.
    EXPECT_FALSE(chain.SetMnemonic(raw, SecureVector{0x02}, false));
    SecureVector got, gotPass;
    ASSERT_TRUE(chain.GetMnemonic(got, gotPass));
    EXPECT_EQ(got, raw);
    EXPECT_EQ(gotPass, (SecureVector{0x02}));

    CHDChain seeded = ChainFromWords();
    EXPECT_TRUE(seeded.SetMnemonic(raw, SecureVector(), false));
    EXPECT_FALSE(seeded.IsNull());
}

TEST_F(HDChainTest, DerivesTheBip44PathOfEachNetwork)
{
    const struct {
        const std::string& network;
        uint32_t coinType;
    } networks[] = {{CBaseChainParams::MAIN, 5}, {CBaseChainParams::TESTNET, 1}, {CBaseChainParams::REGTEST, 1}};
    const CHDChain chain = ChainFromWords();
    const SecureVector seed = chain.GetSeed();
    for (const auto& n : networks) {
        // Has to precede the derivation, as the coin type comes from the selected network.
        SelectParams(n.network);
        for (bool fInternal : {false, true}) {
            CExtKey derived;
            chain.DeriveChildExtKey(2, fInternal, 7, derived);

            // The same path by hand from the master key.
            CExtKey master, k44, kCoin, kAccount, kChange, kChild;
            master.SetMaster(seed.data(), seed.size());
            // The first three levels are hardened and the last two are not, so on testnet the
            // internal key is m/44'/1'/2'/1/7.
            ASSERT_TRUE(master.Derive(k44, 44 | H));
            ASSERT_TRUE(k44.Derive(kCoin, n.coinType | H));
            ASSERT_TRUE(kCoin.Derive(kAccount, 2 | H));
            ASSERT_TRUE(kAccount.Derive(kChange, fInternal ? 1 : 0));
            ASSERT_TRUE(kChange.Derive(kChild, 7));
            EXPECT_EQ(derived, kChild) << n.network;
            EXPECT_EQ(derived.nDepth, 5);

            CHDPubKey record;
            record.extPubKey = derived.Neuter();
            record.hdchainID = chain.GetID();
            // Account and change are set by hand, but the final 7 of the path can come only from
            // the child number inside extPubKey.
            record.nAccountIndex = 2;
            record.nChangeIndex = fInternal ? 1 : 0;
            EXPECT_EQ(record.GetKeyPath(), "m/44'/" + std::to_string(n.coinType) + "'/2'/" +
                                               std::string(fInternal ? "1" : "0") + "/7");
        }
    }
    // The loop ends on regtest with coin type 1, so main is selected again for the 5' expected
    // below.
    SelectParams(CBaseChainParams::MAIN);
    CExtKey first;
    chain.DeriveChildExtKey(0, false, 0, first);
    CHDPubKey record;
    record.extPubKey = first.Neuter();
    EXPECT_EQ(record.GetKeyPath(), "m/44'/5'/0'/0/0");
}

TEST_F(HDChainTest, StreamForms)
{
    CHDChain chain = ChainFromWords();
    chain.AddAccount();
    CHDAccount acc;
    acc.nExternalChainCounter = 3;
    acc.nInternalChainCounter = 4;
    ASSERT_TRUE(chain.SetAccount(1, acc));

    CDataStream ss(SER_DISK, CLIENT_VERSION);
    // With the 75 characters of kWords the whole form is 208 bytes; the words and the account list
    // each have a one-byte count in front.
    ss << chain;
    // version, id, crypted, seed (1+64), mnemonic, passphrase (1+4), two accounts of 12 bytes.
    EXPECT_EQ(ss.size(), 4u + 32 + 1 + 65 + 1 + kWords.size() + 5 + 1 + 24);
    CHDChain read;
    // The chain now has three accounts, so a count of 2 after the read shows that the stored
    // accounts replace the old ones.
    read.AddAccount();
    read.AddAccount();
    ss >> read;
    EXPECT_EQ(read.GetID(), chain.GetID());
    EXPECT_EQ(read.GetSeed(), chain.GetSeed());
    EXPECT_EQ(read.CountAccounts(), 2u);
    CHDAccount back;
    ASSERT_TRUE(read.GetAccount(1, back));
    EXPECT_EQ(back.nInternalChainCounter, 4u);

    CExtKey key;
    chain.DeriveChildExtKey(0, true, 1, key);
    CHDPubKey record;
    record.extPubKey = key.Neuter();
    record.hdchainID = chain.GetID();
    record.nChangeIndex = 1;
    CDataStream rs(SER_DISK, CLIENT_VERSION);
    rs << record;
    // 75 is a size byte plus the 74-byte extended key, so the record takes 119 bytes.
    EXPECT_EQ(rs.size(), 4u + 75 + 32 + 4 + 4);
    CHDPubKey recordBack;
    rs >> recordBack;
    EXPECT_EQ(recordBack.extPubKey, record.extPubKey);
    EXPECT_EQ(recordBack.hdchainID, record.hdchainID);
    EXPECT_EQ(recordBack.nChangeIndex, 1u);

    // A record whose extended key is not 74 bytes is refused.
    CDataStream bad(SER_DISK, CLIENT_VERSION);
    bad << int32_t{1} << static_cast<unsigned char>(73);
    EXPECT_THROW(bad >> recordBack, std::runtime_error);
}

} // namespace
