// The order of coin selection's candidates against its plain form: a shuffle drawing from the
// strong source one value at a time, then std::sort of the coins themselves by denomination.
#include "util/random.h"
#include "wallet/cloakpay_denominations.h"
#include "wallet/coin_order.h"
#include "wallet/wallet_tx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

// The strong source as one seeded byte stream: the bytes do not depend on how draws split it.
std::mt19937_64 streamGen;
int StreamBytes(unsigned char* buf, int num)
{
    for (int i = 0; i < num; i++) buf[i] = static_cast<unsigned char>(streamGen());
    return 1;
}

struct StreamSource {
    StreamSource() { SetStrongRandomFunctionForTesting(&StreamBytes); }
    ~StreamSource() { SetStrongRandomFunctionForTesting(nullptr); }
};

void PlainOrder(std::vector<COutput>& vCoins)
{
    for (size_t k = 1; k < vCoins.size(); k++) {
        const size_t j = static_cast<size_t>(GetRandInt(static_cast<int>(k + 1)));
        if (j != k) std::swap(vCoins[k], vCoins[j]);
    }
    std::sort(vCoins.begin(), vCoins.end(), [](const COutput& a, const COutput& b) {
        return !IsStandardDenomination(a.tx->vout[a.i].nValue) && IsStandardDenomination(b.tx->vout[b.i].nValue);
    });
}

std::vector<std::pair<const CWalletTx*, int>> Coins(const std::vector<COutput>& vCoins)
{
    std::vector<std::pair<const CWalletTx*, int>> v;
    for (const COutput& out : vCoins) v.emplace_back(out.tx, out.i);
    return v;
}

// Lists of every size up to a few hundred and one of 10,000, with no, few, half or only
// denominations among them: the same order for the same stream, and the stream left at the same
// place.
TEST(CoinOrder, SameOrderAndDrawsAsThePlainForm)
{
    StreamSource source;
    std::mt19937_64 gen(94);
    const std::vector<CAmount>& denominations = GetStandardDenominations();
    for (int nCase = 0; nCase < 400; nCase++) {
        SCOPED_TRACE(nCase);
        const size_t nCount = nCase == 0 ? 10000 : nCase < 10 ? static_cast<size_t>(nCase - 1) : gen() % 400;
        const int nDenomPercent = std::vector<int>{0, 3, 50, 100}[gen() % 4];
        // Records of up to three outputs each, so coins share records.
        std::vector<CWalletTx> records;
        records.reserve(nCount);
        std::vector<COutput> vCoins;
        while (vCoins.size() < nCount) {
            CMutableTransaction tx;
            const size_t nOutputs = std::min<size_t>(1 + gen() % 3, nCount - vCoins.size());
            for (size_t k = 0; k < nOutputs; k++) {
                const bool fDenom = static_cast<int>(gen() % 100) < nDenomPercent;
                tx.vout.emplace_back(fDenom ? denominations[gen() % denominations.size()]
                                            : static_cast<CAmount>(1 + gen() % 2000000000),
                                     CScript());
            }
            tx.nLockTime = static_cast<uint32_t>(records.size());
            records.emplace_back(nullptr, CTransaction(tx));
            for (size_t k = 0; k < nOutputs; k++) {
                vCoins.emplace_back(&records.back(), static_cast<int>(k), 1, true, true);
            }
        }

        const uint64_t nSeed = gen();
        std::vector<COutput> vPlain = vCoins, vFast = vCoins;
        streamGen.seed(nSeed);
        PlainOrder(vPlain);
        const uint64_t nNextPlain = GetRandBelow(UINT64_MAX);
        streamGen.seed(nSeed);
        ShuffleCandidateCoins(vFast);
        const uint64_t nNextFast = GetRandBelow(UINT64_MAX);
        ASSERT_EQ(Coins(vFast), Coins(vPlain));
        ASSERT_EQ(nNextFast, nNextPlain) << "stream position";
    }
}

} // namespace
