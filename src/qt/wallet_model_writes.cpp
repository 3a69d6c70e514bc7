// The wallet model's account of its calls' failed writes, and what the pages say of them.
#include "qt/wallet_model.h"

#include "wallet/db_env.h"

WalletModel::WriteFailure WalletModel::lastWriteFailure() const
{
    switch (LastWriteOutcome()) {
    case WriteOutcome::NOT_WRITTEN: return ChangesNotWritten;
    case WriteOutcome::MAY_BE_WRITTEN: return ChangesMayBeWritten;
    case WriteOutcome::DONE:
    case WriteOutcome::FAILED: break;
    }
    return NoWriteFailure;
}

QString WalletModel::writeFailureText(WriteFailure failure)
{
    // After a failed sync what is on the disk cannot be known: the text claims nothing either way.
    if (failure == ChangesMayBeWritten) {
        return tr("The wallet's changes may not have reached the disk; check them after the restart.");
    }
    return tr("The wallet's changes could not be written to the disk.");
}
