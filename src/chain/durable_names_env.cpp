/*
 * Wraps every file opened through the two creating overrides, so that its first successful Sync
 * also commits the directory entry. Append, Close and Flush pass straight through, so a file
 * closed without a Sync never gets its name committed here. Renames commit the target's directory
 * at once.
 */
#include "chain/durable_names_env.h"

#include "util/directory_sync.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

leveldb::Status DirectorySyncError(const std::string& fname)
{
    // Reads errno, so it must directly follow the failed directory sync.
    return leveldb::Status::IOError(fname, std::string("cannot sync its directory: ") + std::strerror(errno));
}

// A new file: its name is committed once its bytes first are.
class NameCommittingFile : public leveldb::WritableFile
{
public:
    NameCommittingFile(leveldb::WritableFile* file, std::string fname) : file(file), fname(std::move(fname)) {}

    leveldb::Status Append(const leveldb::Slice& data) override { return file->Append(data); }
    leveldb::Status Close() override { return file->Close(); }
    leveldb::Status Flush() override { return file->Flush(); }
    leveldb::Status Sync() override
    {
        leveldb::Status status = file->Sync();
        // After a failed data sync the name stays pending; once committed, later syncs skip the
        // directory.
        if (!status.ok() || !fNamePending) return status;
        // Returning before the flag clears makes the next Sync try the directory again.
        if (!CommitDirectoryOf(fname)) return DirectorySyncError(fname);
        fNamePending = false;
        return status;
    }

private:
    std::unique_ptr<leveldb::WritableFile> file;
    const std::string fname;
    bool fNamePending = true;
};

leveldb::Status WrapNewFile(leveldb::Status status, const std::string& fname, leveldb::WritableFile** result)
{
    // The wrapper takes ownership of the file it replaces in *result.
    if (status.ok()) *result = new NameCommittingFile(*result, fname);
    return status;
}

} // namespace

leveldb::Status DurableNamesEnv::NewWritableFile(const std::string& fname, leveldb::WritableFile** result)
{
    return WrapNewFile(target()->NewWritableFile(fname, result), fname, result);
}

leveldb::Status DurableNamesEnv::NewAppendableFile(const std::string& fname, leveldb::WritableFile** result)
{
    return WrapNewFile(target()->NewAppendableFile(fname, result), fname, result);
}

leveldb::Status DurableNamesEnv::RenameFile(const std::string& src, const std::string& target)
{
    // The parameter hides the target() accessor used above.
    leveldb::Status status = EnvWrapper::RenameFile(src, target);
    if (status.ok() && !CommitDirectoryOf(target)) return DirectorySyncError(target);
    return status;
}
