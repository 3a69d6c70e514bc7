// The writes of the optional indexes during block connection and disconnection. The block-tree
// database reports a storage failure by throwing dbwrapper_error; here it becomes a false result,
// so that both kinds of failure take the caller's abort path.
#ifndef ZORVANE_CHAIN_INDEX_WRITE_H
#define ZORVANE_CHAIN_INDEX_WRITE_H

#include <functional>

// The write's result; false (with the database's message in the log) when it throws
// dbwrapper_error.
[[nodiscard]] bool TryIndexWrite(const std::function<bool()>& write);

#endif // ZORVANE_CHAIN_INDEX_WRITE_H
