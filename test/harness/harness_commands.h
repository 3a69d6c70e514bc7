// The commands a functional test gives the harness node on its standard input, one per line, each
// answered with one line on standard output:
//   mocktime <seconds>                  sets the mock clock (0: the real clock); "ok"
//   peers                               a JSON array, one object per peer: id, addr, inbound,
//                                       version, subver, startingheight, services, relaytxes,
//                                       handshake, disconnect, banscore
//   connect <host:port> [feeler|oneshot]  opens an outbound connection; "ok" or "failed"
//   chain                               a JSON object: height, tip, headers
//   alerts                              a JSON object: ids (held alerts), statusbar (the status text)
// Anything else is answered with "error: " and the reason. Commands run on the reader's thread
// while the node runs.
#ifndef ZORVANE_TEST_HARNESS_HARNESS_COMMANDS_H
#define ZORVANE_TEST_HARNESS_HARNESS_COMMANDS_H

#include <atomic>
#include <string>
#include <thread>

class CConnman;

// The answer to one command line.
std::string RunHarnessCommand(const std::string& strLine, CConnman& connman);

// Reads standard input on a thread of its own until Stop; an end of input just ends the reading.
class HarnessCommandReader
{
public:
    explicit HarnessCommandReader(CConnman& connmanIn);
    // Stops and joins the thread.
    ~HarnessCommandReader();
    HarnessCommandReader(const HarnessCommandReader&) = delete;
    HarnessCommandReader& operator=(const HarnessCommandReader&) = delete;

private:
    void Loop();

    CConnman& connman;
    std::atomic<bool> fStop{false};
    std::thread thread;
};

#endif // ZORVANE_TEST_HARNESS_HARNESS_COMMANDS_H
