// The wallet model's encryption state, unlock requests and their scope, and re-keying, on a real
// encrypted wallet. A receiver of requireUnlock answers as the passphrase dialog would.
#include "qt_test_registry.h"

#include "directory_sync_recorder.h"
#include "wallet_ground.h"

#include "qt/wallet_model.h"

#include "util/shutdown.h"
#include "wallet/wallet.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Shared by Reach and the receivers of requireUnlock, which can unlock only with the passphrase
// the wallet was encrypted with.
const SecureString PASSPHRASE("correct horse");

// What the user does in the passphrase dialog.
enum class Answer { Cancel, Unlock, UnlockForMixing };

} // namespace

Q_DECLARE_METATYPE(WalletModel::EncryptionStatus)
Q_DECLARE_METATYPE(Answer)

class WalletModelUnlockTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row gets a new, plain wallet, since encryption cannot be taken back; tests that need
    // another state call Reach.
    void init()
    {
        ground = std::make_unique<WalletGround>();
        ground->AddKey();
        model = std::make_unique<WalletModel>(nullptr, &ground->Wallet(), nullptr);
    }
    void cleanup()
    {
        // The model points to the ground's wallet and has to go before it.
        model.reset();
        ground.reset();
    }

    // A row reads: state before, whether only mixing is asked for, the user's answer, whether the
    // dialog is shown, then state and validity while the context lives, and the state after it is
    // gone. A full request is invalid only when the dialog was cancelled. A mixing request is
    // valid only if the wallet is then unlocked for mixing only.
    void unlockOutcomes_data()
    {
        QTest::addColumn<WalletModel::EncryptionStatus>("before");
        QTest::addColumn<bool>("forMixing");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<WalletModel::EncryptionStatus>("after");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<WalletModel::EncryptionStatus>("atEnd");
        using S = WalletModel;
        // The values must go in with the order and types of the columns; the typed parameters let
        // the compiler check the rows.
        const auto row = [](const char* name, S::EncryptionStatus before, bool mixing, Answer answer, bool shown,
                            S::EncryptionStatus after, bool valid, S::EncryptionStatus end) {
            QTest::newRow(name) << before << mixing << answer << shown << after << valid << end;
        };
        row("plain, full", S::Unencrypted, false, Answer::Cancel, false, S::Unencrypted, true, S::Unencrypted);
        row("plain, mixing", S::Unencrypted, true, Answer::Cancel, false, S::Unencrypted, false, S::Unencrypted);
        row("unlocked, full", S::Unlocked, false, Answer::Cancel, false, S::Unlocked, true, S::Unlocked);
        row("unlocked, mixing", S::Unlocked, true, Answer::Cancel, false, S::Unlocked, false, S::Unlocked);
        row("locked, full, unlocked", S::Locked, false, Answer::Unlock, true, S::Unlocked, true, S::Locked);
        // A full request accepts the smaller unlock as valid, and still locks again at the end.
        row("locked, full, mixing given", S::Locked, false, Answer::UnlockForMixing, true, S::UnlockedForMixingOnly,
            true, S::Locked);
        row("locked, full, cancelled", S::Locked, false, Answer::Cancel, true, S::Locked, false, S::Locked);
        row("locked, mixing, cancelled", S::Locked, true, Answer::Cancel, true, S::Locked, false, S::Locked);
        // What a mixing request unlocked stays unlocked after the context is gone, unlike a full
        // request, which restores the state before it.
        row("locked, mixing, mixing given", S::Locked, true, Answer::UnlockForMixing, true, S::UnlockedForMixingOnly,
            true, S::UnlockedForMixingOnly);
        // More than was asked for is not valid here, and the wallet also stays fully unlocked.
        row("locked, mixing, full given", S::Locked, true, Answer::Unlock, true, S::Unlocked, false, S::Unlocked);
        // The context goes back to mixing only and not to locked: it restores the state it found.
        row("mixing, full, unlocked", S::UnlockedForMixingOnly, false, Answer::Unlock, true, S::Unlocked, true,
            S::UnlockedForMixingOnly);
        row("mixing, full, cancelled", S::UnlockedForMixingOnly, false, Answer::Cancel, true,
            S::UnlockedForMixingOnly, false, S::UnlockedForMixingOnly);
        row("mixing, mixing", S::UnlockedForMixingOnly, true, Answer::Cancel, false, S::UnlockedForMixingOnly, true,
            S::UnlockedForMixingOnly);
    }
    void unlockOutcomes()
    {
        QFETCH(WalletModel::EncryptionStatus, before);
        QFETCH(bool, forMixing);
        QFETCH(Answer, answer);
        QFETCH(bool, dialogShown);
        QFETCH(WalletModel::EncryptionStatus, after);
        QFETCH(bool, valid);
        QFETCH(WalletModel::EncryptionStatus, atEnd);

        Reach(before);
        int shown = 0;
        bool askedForMixing = false;
        // The receiver runs inside requestUnlock, so the answer has taken effect before the
        // context is made. With Cancel it does nothing and the wallet stays as it was.
        connect(model.get(), &WalletModel::requireUnlock, this, [&](bool fForMixingOnly) {
            ++shown;
            askedForMixing = fForMixingOnly;
            if (answer != Answer::Cancel) {
                QVERIFY(model->setWalletLocked(false, PASSPHRASE, answer == Answer::UnlockForMixing));
            }
        });
        {
            // The context must live in a block of its own: its destructor restores the state, and
            // the check after the block looks at the result.
            const WalletModel::UnlockContext ctx = model->requestUnlock(forMixing);
            QCOMPARE(shown, dialogShown ? 1 : 0);
            if (dialogShown) QCOMPARE(askedForMixing, forMixing);
            QCOMPARE(model->getEncryptionStatus(), after);
            QCOMPARE(ctx.isValid(), valid);
        }
        QCOMPARE(model->getEncryptionStatus(), atEnd);
    }

    // A copy takes over the duty to lock again, so only the last holder in the chain may do it. If
    // an earlier one did, the wallet would be locked while the unlock is still in use.
    void handedOnContextRelocksOnce()
    {
        Reach(WalletModel::Locked);
        connect(model.get(), &WalletModel::requireUnlock, this,
                [this] { QVERIFY(model->setWalletLocked(false, PASSPHRASE)); });
        auto first = std::make_unique<WalletModel::UnlockContext>(model->requestUnlock());
        auto second = std::make_unique<WalletModel::UnlockContext>(*first);
        // The first holder has handed its duty on, so its end must change nothing.
        first.reset();
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Unlocked);
        // Handed on once more, by assignment, and to itself.
        WalletModel::UnlockContext third(model.get(), false, false);
        third = *second;
        // Assigning to itself must not drop the duty, or the wallet would stay unlocked at the
        // end.
        third = third;
        second.reset();
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Unlocked);
        {
            // The last holder; the end of this block is the one point where the wallet is locked.
            WalletModel::UnlockContext last(std::move(third));
        }
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
    }

    void statusNoticesPassOnOnlyForAnEncryptedWallet()
    {
        QSignalSpy changes(model.get(), &WalletModel::encryptionStatusChanged);
        model->updateStatus();
        QCOMPARE(changes.count(), 0);

        // Asking for a plain wallet is refused and changes nothing.
        QVERIFY(!model->setWalletEncrypted(false, PASSPHRASE));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Unencrypted);
        QVERIFY(model->setWalletEncrypted(true, PASSPHRASE));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        // The wallet's notices reach the model through the event loop, so they have to be
        // delivered before they are counted.
        QCoreApplication::processEvents();
        // Encrypting may bring more than one notice, so the later counts start from here.
        const int afterEncrypting = changes.count();
        QVERIFY(afterEncrypting >= 1);
        QCOMPARE(changes.last()[0].toInt(), int(WalletModel::Locked));

        QVERIFY(model->setWalletLocked(false, PASSPHRASE, true));
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), afterEncrypting + 1);
        QCOMPARE(changes.last()[0].toInt(), int(WalletModel::UnlockedForMixingOnly));
        // Every notice is passed on, also one that changes nothing.
        QVERIFY(model->setWalletLocked(true, SecureString(), true));
        QCoreApplication::processEvents();
        QCOMPARE(changes.count(), afterEncrypting + 2);
        QCOMPARE(changes.last()[0].toInt(), int(WalletModel::UnlockedForMixingOnly));
    }

    // Changing the passphrase locks the wallet whether it succeeds or not, even if it was unlocked
    // before.
    void changedPassphraseLeavesTheWalletLocked()
    {
        Reach(WalletModel::Unlocked);
        const SecureString other("battery staple");
        QVERIFY(!model->changePassphrase(SecureString("wrong"), other));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        // The failed change must not have put the new passphrase in force.
        QVERIFY(!model->setWalletLocked(false, other));

        QVERIFY(model->setWalletLocked(false, PASSPHRASE));
        QVERIFY(model->changePassphrase(PASSPHRASE, other));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Locked);
        // After the change the old passphrase no longer opens the wallet, only the new one does.
        QVERIFY(!model->setWalletLocked(false, PASSPHRASE));
        QVERIFY(model->setWalletLocked(false, other));
        QCOMPARE(model->getEncryptionStatus(), WalletModel::Unlocked);
    }

    void backupCopiesTheWalletFile()
    {
        const QString target = ground->Dir() + QStringLiteral("/backup.dat");
        QVERIFY(model->backupWallet(target));
        QVERIFY(QFileInfo(target).size() > 0);
    }

    // A copy that took its name when the sync of its directory failed is whole, but a power cut
    // may take the name: the model says that it may not have reached the disk, and the node goes on.
    // A wrong passphrase is no failed write.
    void failedWritesAreToldApart()
    {
        const QString target = ground->Dir() + QStringLiteral("/unsynced.dat");
        {
            // The failure lasts only for this block, so the second backup below can succeed under
            // the same name.
            DirectorySyncRecorder failing;
            failing.Fail(ground->Dir().toStdString());
            QVERIFY(!model->backupWallet(target));
        }
        QCOMPARE(model->lastWriteFailure(), WalletModel::ChangesMayBeWritten);
        QVERIFY(QFileInfo(target).size() > 0);
        // A failed backup does not touch the wallet's own file, so it is no reason to stop the
        // node.
        QVERIFY(!fRequestShutdown);
        QVERIFY(model->backupWallet(target));
        // A write that succeeds clears the failure kept from the one before.
        QCOMPARE(model->lastWriteFailure(), WalletModel::NoWriteFailure);

        // Only now, since the backups above need no encryption.
        Reach(WalletModel::Locked);
        QVERIFY(!model->changePassphrase(SecureString("wrong"), SecureString("other")));
        QCOMPARE(model->lastWriteFailure(), WalletModel::NoWriteFailure);
    }

private:
    // Brings the wallet into the state (encrypting it unless it is to stay plain).
    void Reach(WalletModel::EncryptionStatus state)
    {
        // A new wallet is already plain. Otherwise encryption comes first and leaves it locked, so
        // the other two states need one unlock more, full or for mixing only.
        if (state == WalletModel::Unencrypted) return;
        QVERIFY(model->setWalletEncrypted(true, PASSPHRASE));
        if (state != WalletModel::Locked) {
            QVERIFY(model->setWalletLocked(false, PASSPHRASE, state == WalletModel::UnlockedForMixingOnly));
        }
        QCOMPARE(model->getEncryptionStatus(), state);
    }

    // Declared before the model, so it is destroyed after it.
    std::unique_ptr<WalletGround> ground;
    std::unique_ptr<WalletModel> model;
};

ZORVANE_QT_TEST(WalletModelUnlockTests);
#include "wallet_model_unlock_test.moc"
