// A LevelDB environment whose new files and renames outlast a power cut. LevelDB syncs the
// directory only before it syncs a manifest: the name of a new log file, whose synced batches the
// node counts on, and the rename that installs CURRENT at every open could be lost while what
// relies on them is on the disk.
#ifndef ZORVANE_CHAIN_DURABLE_NAMES_ENV_H
#define ZORVANE_CHAIN_DURABLE_NAMES_ENV_H

#include <leveldb/env.h>

#include <string>

// Passes everything to the wrapped environment, and commits the directory of a new file after
// the file's first successful sync, and that of a rename right after it. A failed directory sync
// is that sync's or that rename's failure (an I/O error status).
class DurableNamesEnv : public leveldb::EnvWrapper
{
public:
    // target is not owned and must outlive this environment.
    explicit DurableNamesEnv(leveldb::Env* target) : leveldb::EnvWrapper(target) {}

    leveldb::Status NewWritableFile(const std::string& fname, leveldb::WritableFile** result) override;
    leveldb::Status NewAppendableFile(const std::string& fname, leveldb::WritableFile** result) override;
    leveldb::Status RenameFile(const std::string& src, const std::string& target) override;
};

#endif // ZORVANE_CHAIN_DURABLE_NAMES_ENV_H
