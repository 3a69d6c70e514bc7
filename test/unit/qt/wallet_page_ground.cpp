/*
 * Makes the options model and style at once, but the wallet model only when Model() is first
 * called; later calls return that same model.
 */
#include "wallet_page_ground.h"

#include "qt/options_model.h"
#include "qt/platform_style.h"
#include "qt/wallet_model.h"

WalletPageGround::WalletPageGround()
    : options(std::make_unique<OptionsModel>()), style(PlatformStyle::instantiate(QStringLiteral("other")))
{
}

// Defaulted here, where the types the header only forward-declares are complete, as unique_ptr
// needs to delete them.
WalletPageGround::~WalletPageGround() = default;

WalletModel* WalletPageGround::Model()
{
    if (!model) model = std::make_unique<WalletModel>(style.get(), &wallet.Wallet(), options.get());
    return model.get();
}
