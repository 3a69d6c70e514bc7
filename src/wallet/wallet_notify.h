// The "-walletnotify" command: an outside program the user names to be told of every wallet
// transaction that is added or changes. The commands run one after another on one thread of their
// own, so a rescan that touches thousands of transactions queues them instead of starting
// thousands of shells at once.
#ifndef ZORVANE_WALLET_WALLET_NOTIFY_H
#define ZORVANE_WALLET_WALLET_NOTIFY_H

#include "serialize/uint256.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// strCommand with every "%s" replaced by the txid as 64 hex digits, most significant first. The
// txid is the only outside text that reaches the shell, and it holds nothing but hex digits.
std::string FormatWalletNotifyCommand(const std::string& strCommand, const uint256& txid);

class CWalletNotifier
{
public:
    typedef std::function<void(const std::string&)> Runner;

    // runner executes one finished command (RunShellCommand in the node). The thread starts with
    // the first command.
    explicit CWalletNotifier(Runner runner);
    // Lets the command that is running finish, drops the ones still queued (logging how many) and
    // joins the thread.
    ~CWalletNotifier();
    CWalletNotifier(const CWalletNotifier&) = delete;
    CWalletNotifier& operator=(const CWalletNotifier&) = delete;

    // Queues FormatWalletNotifyCommand(strCommand, txid); an empty strCommand queues nothing.
    // Never waits for a command.
    void Notify(const std::string& strCommand, const uint256& txid);
    // Waits until every queued command has run. For tests and shutdown paths that want them run.
    void WaitIdle();

private:
    void ThreadMain();

    Runner runner;
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<std::string> queue;
    bool fRunning = false; // a command is out of the queue and running
    bool fStop = false;
    std::thread thread;
};

#endif // ZORVANE_WALLET_WALLET_NOTIFY_H
