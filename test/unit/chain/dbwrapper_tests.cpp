/*
 * Tests CDBWrapper, its batches, its iterator and the LevelDB logger against real LevelDB
 * databases, kept either in memory or in a temporary directory that goes away with the test.
 * On-disk tests close the wrapper at the end of an inner scope, because LevelDB lets a database be
 * open only once, and then read its stored bytes, damage its files or open it again. What the
 * wrapper decided while opening is mostly read from its log, so a LogCapture has to be started
 * before the constructor runs. RawValue and LoggedKey supply the view from outside: the bytes on
 * disk and the key the wrapper says it uses.
 */
#include "chain/dbwrapper.h"

#include "db_test_util.h"
#include "serialize/uint256.h"
#include "util/log_capture.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using dbtest::TempDataDir;

// 1 MiB, the cache size given to each wrapper opened here.
constexpr size_t kCache = 1 << 20;

// With all 32 bytes equal, the expected stored bytes do not depend on the byte order of a hash.
uint256 Hash(uint8_t fill) { return dbtest::Filled(fill); }

// The stored bytes under a serialized key, read with LevelDB itself after the wrapper closed.
std::string RawValue(const boost::filesystem::path& path, const std::string& key)
{
    // The default options do not create a missing database, so a wrong path fails the check
    // instead of reading as an empty database. The value comes back as stored, still XORed if the
    // database has a key. "<absent>" cannot be mistaken for a value, as '<' is no hex digit.
    leveldb::DB* db = nullptr;
    leveldb::Options options;
    EXPECT_TRUE(leveldb::DB::Open(options, path.string(), &db).ok());
    std::unique_ptr<leveldb::DB> owner(db);
    std::string value;
    if (!db->Get(leveldb::ReadOptions(), key, &value).ok()) return "<absent>";
    return HexEncode(value.begin(), value.end());
}

// Hands a message to a LevelDB logger as LevelDB does.
void LogTo(leveldb::Logger& logger, const char* format, ...)
{
    // LevelDB's logger interface takes a va_list, which only a variadic function can build, hence
    // this wrapper around Logv.
    va_list ap;
    va_start(ap, format);
    logger.Logv(format, ap);
    va_end(ap);
}

// The hex the wrapper logs for a database's key.
std::string LoggedKey(const std::string& log, const boost::filesystem::path& path)
{
    // The path is part of the needle, so a key logged for another database is not picked up. The
    // key is eight bytes, thus 16 hex digits. Without such a line the result is empty, which the
    // length and equality checks of the callers turn into a failure.
    const std::string needle = "Using obfuscation key for " + path.string() + ": ";
    const size_t pos = log.find(needle);
    if (pos == std::string::npos) return "";
    return log.substr(pos + needle.size(), 16);
}

TEST(DBWrapper, NewDatabaseGetsRandomKeyThatObfuscatesValuesAndSurvivesReopening)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    std::string firstKey;
    {
        LogCapture capture;
        CDBWrapper db(path, kCache, false, false, true);
        ASSERT_TRUE(db.Write('k', Hash(0x11)));
        const std::string log = capture.Finish();
        EXPECT_NE(log.find("Wrote new obfuscate key for " + path.string()), std::string::npos);
        firstKey = LoggedKey(log, path);
    }
    ASSERT_EQ(firstKey.size(), 16u);
    EXPECT_NE(firstKey, std::string(16, '0'));

    // The key record is plain: key 0e 00 "obfuscate_key", value 08 and the eight key bytes.
    ASSERT_EQ(CDBWrapper::OBFUSCATE_KEY_KEY.size(), 14u);
    EXPECT_EQ(RawValue(path, "\x0e" + CDBWrapper::OBFUSCATE_KEY_KEY), "08" + firstKey);
    // A value is stored XORed with the key repeated.
    const std::vector<unsigned char> key = ParseHex(firstKey);
    std::vector<unsigned char> expected(32);
    // The eight key bytes go four times into the 32 value bytes. Byte 9 meets key[1], for
    // instance: were that 0xa0, the stored byte would be 0x11 ^ 0xa0 = 0xb1.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = 0x11 ^ key[i % 8];
    EXPECT_EQ(RawValue(path, "k"), HexEncode(expected));

    LogCapture capture;
    // Same path and flags as before, but now the key record exists and must be reused: a second
    // random key would make the value written under the first one unreadable.
    CDBWrapper db(path, kCache, false, false, true);
    const std::string log = capture.Finish();
    EXPECT_EQ(log.find("Wrote new obfuscate key"), std::string::npos);
    EXPECT_EQ(LoggedKey(log, path), firstKey);
    uint256 value;
    ASSERT_TRUE(db.Read('k', value));
    EXPECT_EQ(value, Hash(0x11));
}

TEST(DBWrapper, DatabaseWithRecordsButNoKeyStaysPlain)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    {
        CDBWrapper db(path, kCache, false, false, false);
        ASSERT_TRUE(db.Write('k', Hash(0x22)));
    }
    {
        LogCapture capture;
        CDBWrapper db(path, kCache, false, false, true);
        const std::string log = capture.Finish();
        EXPECT_EQ(LoggedKey(log, path), std::string(16, '0'));
        EXPECT_FALSE(db.Exists(CDBWrapper::OBFUSCATE_KEY_KEY));
        ASSERT_TRUE(db.Write('m', Hash(0x33)));
    }
    EXPECT_EQ(RawValue(path, "m"), HexEncode(std::vector<unsigned char>(32, 0x33)));
}

TEST(DBWrapper, MemoryDatabaseLeavesNoTrace)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "mem";
    {
        // The third argument selects the in-memory database. The path then serves as a name only,
        // and a second wrapper with the same name starts empty.
        CDBWrapper db(path, kCache, true, false, true);
        ASSERT_TRUE(db.Write('k', Hash(1)));
        uint256 value;
        EXPECT_TRUE(db.Read('k', value));
    }
    EXPECT_FALSE(boost::filesystem::exists(path));
    CDBWrapper again(path, kCache, true, false, true);
    EXPECT_FALSE(again.Exists('k'));
    EXPECT_FALSE(boost::filesystem::exists(path));
}

TEST(DBWrapper, WipeEmptiesTheDirectoryFirst)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    {
        CDBWrapper db(path, kCache, false, false, true);
        ASSERT_TRUE(db.Write('k', Hash(1)));
    }
    LogCapture capture;
    CDBWrapper db(path, kCache, false, true, false);
    EXPECT_NE(capture.Finish().find("Wiping LevelDB in " + path.string()), std::string::npos);
    EXPECT_TRUE(db.IsEmpty());
}

// A wipe keeps the old database aside until the new one carries what onWiped writes: a power cut
// at any step leaves either the old database or the copy aside, and the next open finishes the
// wipe, onWiped included, whatever it was asked.
TEST(DBWrapper, AWipeKeepsTheOldDatabaseAsideUntilTheNewOneIsMarked)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    const boost::filesystem::path aside = CDBWrapper::WipedCopyPath(path);
    EXPECT_EQ(aside, dir.Root() / "db.wiping");
    {
        CDBWrapper db(path, kCache, false, false, true);
        ASSERT_TRUE(db.Write('k', Hash(1)));
    }
    // Runs inside the constructor, at the moment that matters: the new database is open and empty
    // while the old one still stands aside. An ASSERT in a lambda leaves only the lambda, not the
    // test.
    const auto mark = [&](CDBWrapper& db) {
        EXPECT_TRUE(boost::filesystem::is_directory(aside));
        EXPECT_TRUE(db.IsEmpty());
        ASSERT_TRUE(db.Write('m', Hash(2), true));
    };
    {
        CDBWrapper db(path, kCache, false, true, false, nullptr, mark);
        EXPECT_FALSE(db.Exists('k'));
        EXPECT_TRUE(db.Exists('m'));
    }
    // The copy may go only once the mark is written; by now the constructor has done both.
    EXPECT_FALSE(boost::filesystem::exists(aside));
    {
        // No wipe asked, none under way: onWiped is not run, the records stay.
        CDBWrapper db(path, kCache, false, false, false, nullptr, [](CDBWrapper&) { ADD_FAILURE(); });
        EXPECT_TRUE(db.Exists('m'));
    }

    // What a cut leaves at each step of a wipe of a database holding 'k'.
    const struct {
        const char* name;
        bool fOldAside;    // the old database was moved aside (else an empty directory marks the wipe)
        bool fNewStarted;  // a new database was opened in path, holding 'n'
    } cases[] = {
        {"after the move aside", true, false},
        {"after the new database was opened", true, true},
        {"after the mark of a wipe of nothing", false, false},
        {"a wipe of nothing after the new database was opened", false, true},
    };
    // Each case builds its state from nothing, then opens once and expects the same end whatever
    // the starting step. In the second case 'k' lies aside and 'n' in path; after the open only
    // 'm' is left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::filesystem::remove_all(path);
        boost::filesystem::remove_all(aside);
        if (c.fOldAside) {
            CDBWrapper old(aside, kCache, false, false, false);
            ASSERT_TRUE(old.Write('k', Hash(1)));
        } else {
            boost::filesystem::create_directory(aside);
        }
        // If the copy stayed in its place, this open would itself finish the wipe and remove it,
        // and the state to be tested would never arise.
        if (c.fNewStarted) {
            // (opened as a plain database: the copy aside is renamed out of the way meanwhile)
            boost::filesystem::rename(aside, dir.Root() / "kept");
            {
                CDBWrapper started(path, kCache, false, false, false);
                ASSERT_TRUE(started.Write('n', Hash(3)));
            }
            boost::filesystem::rename(dir.Root() / "kept", aside);
        }
        int nMarks = 0;
        LogCapture capture;
        {
            // The wipe flag is false: the directory aside alone makes the wrapper start over,
            // dropping the half-started database with its 'n', and run the callback.
            CDBWrapper db(path, kCache, false, false, false, nullptr, [&](CDBWrapper& wiped) {
                ++nMarks;
                ASSERT_TRUE(wiped.Write('m', Hash(2), true));
            });
            EXPECT_FALSE(db.Exists('k'));
            EXPECT_FALSE(db.Exists('n'));
            EXPECT_TRUE(db.Exists('m'));
        }
        EXPECT_NE(capture.Finish().find("Finishing the wipe of " + path.string() + " that was cut short\n"),
                  std::string::npos);
        // The callback must run exactly once: zero would leave the new database unmarked, and a
        // second run would repeat its work.
        EXPECT_EQ(nMarks, 1);
        EXPECT_FALSE(boost::filesystem::exists(aside));
    }
}

// An onWiped that fails is a wipe cut short: the copy aside stays for the next open to finish.
TEST(DBWrapper, AWipeWhoseMarkFailsLeavesTheCopyAside)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    {
        CDBWrapper db(path, kCache, false, false, false);
        ASSERT_TRUE(db.Write('k', Hash(1)));
    }
    // The exception has to leave the constructor. The open below also shows that the failed one
    // let go of LevelDB's lock on the directory, since otherwise it could not succeed.
    EXPECT_THROW(CDBWrapper(path, kCache, false, true, false, nullptr,
                            [](CDBWrapper&) { throw dbwrapper_error("Database I/O error"); }),
                 dbwrapper_error);
    EXPECT_TRUE(boost::filesystem::is_directory(CDBWrapper::WipedCopyPath(path)));
    // Neither a wipe nor a callback is given this time, and the pending wipe is finished all the
    // same: 'k' is gone and so is the copy.
    CDBWrapper db(path, kCache, false, false, false);
    EXPECT_TRUE(db.IsEmpty());
    EXPECT_FALSE(boost::filesystem::exists(CDBWrapper::WipedCopyPath(path)));
}

TEST(DBWrapper, MissingOrUnparsableValuesReadAsFalse)
{
    CDBWrapper db("unused", kCache, true, false, true);
    // A value that is recognisably not the default, so that the check below can tell a failed read
    // that left it alone from one that reset it.
    uint256 value = Hash(9);
    EXPECT_FALSE(db.Read('x', value));
    EXPECT_FALSE(db.Exists('x'));
    EXPECT_EQ(value, Hash(9));

    // A 4-byte value read as a 32-byte hash is truncated.
    ASSERT_TRUE(db.Write('x', uint32_t{7}));
    // Exists looks for the key without parsing the value, so it holds although the read as a hash
    // fails. The read as uint32_t after that shows the record itself is unharmed.
    EXPECT_TRUE(db.Exists('x'));
    EXPECT_FALSE(db.Read('x', value));
    uint32_t small = 0;
    EXPECT_TRUE(db.Read('x', small));
    EXPECT_EQ(small, 7u);

    ASSERT_TRUE(db.Erase('x', true));
    EXPECT_FALSE(db.Exists('x'));
}

TEST(DBWrapper, BatchSizeEstimateFollowsLevelDBLayout)
{
    CDBWrapper db("unused", kCache, true, false, false);
    const std::string longKey(200, 'a'); // 201 bytes serialized
    const std::vector<unsigned char> longValue(300, 1); // 303 bytes serialized
    struct Case {
        const char* name;
        std::function<void(CDBBatch&)> fill;
        size_t estimate;
    };
    // A record in a LevelDB batch is a tag byte, the key length, the key and, for a write, the
    // value length and the value. Lengths are varints: one byte up to 127, two from 128. So the
    // second case is 1 + 1 + 33 + 1 + 2 = 38, and the fourth is 3 + 1 + 201 + 1 + 303 = 509, each
    // "+ 1" before a size being the second length byte.
    const std::vector<Case> cases = {
        {"erase of a 1-byte key", [](CDBBatch& b) { b.Erase('a'); }, 3},
        {"33-byte key, 2-byte value", [](CDBBatch& b) { b.Write(std::make_pair('a', uint256()), uint16_t{5}); }, 38},
        {"long key erase", [&](CDBBatch& b) { b.Erase(longKey); }, 2 + 1 + 201},
        {"long key, long value", [&](CDBBatch& b) { b.Write(longKey, longValue); }, 3 + 1 + 201 + 1 + 303},
        {"two records add up", [](CDBBatch& b) { b.Erase('a'); b.Erase('b'); }, 6},
    };
    for (const Case& c : cases) {
        CDBBatch batch(db);
        c.fill(batch);
        EXPECT_EQ(batch.SizeEstimate(), c.estimate) << c.name;
        batch.Clear();
        // Zero, not the size of LevelDB's batch header: the estimate counts records only.
        EXPECT_EQ(batch.SizeEstimate(), 0u) << c.name;
    }
}

TEST(DBWrapper, BatchIsAppliedAtomicallyInOrder)
{
    CDBWrapper db("unused", kCache, true, false, true);
    ASSERT_TRUE(db.Write('a', uint32_t{1}));
    // 'c' is written and then erased within the batch, so it ends up absent only if the operations
    // are applied in order. 'a' must still be there until WriteBatch, as filling a batch touches
    // nothing in the database.
    CDBBatch batch(db);
    batch.Write('b', uint32_t{2});
    batch.Erase('a');
    batch.Write('c', uint32_t{3});
    batch.Erase('c');
    EXPECT_TRUE(db.Exists('a'));
    ASSERT_TRUE(db.WriteBatch(batch, true));
    EXPECT_FALSE(db.Exists('a'));
    EXPECT_TRUE(db.Exists('b'));
    EXPECT_FALSE(db.Exists('c'));
}

TEST(DBWrapper, IteratorWalksKeysInOrderAndDeobfuscatesValues)
{
    CDBWrapper db("unused", kCache, true, false, true);
    // Inserted out of order, so the sorted walk cannot come from insertion order. The numbers stay
    // below 256 because little-endian bytes sort otherwise beyond that: 256 is 00 01 00 00 and
    // would come before 1, which is 01 00 00 00.
    for (uint32_t n : {30u, 10u, 20u}) ASSERT_TRUE(db.Write(std::make_pair('n', n), uint64_t{n} * 1000));
    ASSERT_TRUE(db.Write('z', Hash(5)));

    std::unique_ptr<CDBIterator> it = db.NewIterator();
    it->Seek(std::make_pair('n', uint32_t{0}));
    std::vector<uint32_t> seen;
    for (; it->Valid(); it->Next()) {
        std::pair<char, uint32_t> key;
        // The iterator runs over the whole database, so the caller has to stop at the first key of
        // another kind. Here that is 'z', on which the iterator stays for the checks below.
        if (!it->GetKey(key) || key.first != 'n') break;
        uint64_t value = 0;
        ASSERT_TRUE(it->GetValue(value));
        EXPECT_EQ(value, uint64_t{key.second} * 1000);
        EXPECT_EQ(it->GetValueSize(), 8u);
        seen.push_back(key.second);
    }
    // Little-endian keys sort by their first byte: 10, 20, 30 here.
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 20, 30}));
    ASSERT_TRUE(it->Valid());
    // The 'z' key (1 byte) does not parse as a pair, its value not as a number of 8 bytes + 1.
    std::pair<char, uint32_t> key;
    EXPECT_FALSE(it->GetKey(key));
    char z = 0;
    // A failed parse does not use up the key: the same position can be read again as another type.
    EXPECT_TRUE(it->GetKey(z));
    EXPECT_EQ(z, 'z');
    // The pair needs 33 bytes and the value has 32, so parsing runs out one byte short and must
    // give false, not an exception.
    std::pair<uint256, char> tooLong;
    EXPECT_FALSE(it->GetValue(tooLong));

    it->SeekToFirst();
    ASSERT_TRUE(it->Valid());
    std::string first;
    ASSERT_TRUE(it->GetKey(first));
    EXPECT_EQ(first, CDBWrapper::OBFUSCATE_KEY_KEY); // sorts before every prefixed key
}

TEST(DBWrapper, ErrorStatusesBecomeTheirTexts)
{
    EXPECT_NO_THROW(dbwrapper_private::HandleError(leveldb::Status::OK()));
    const std::vector<std::pair<leveldb::Status, std::string>> cases = {
        {leveldb::Status::Corruption("x"), "Database corrupted"},
        {leveldb::Status::IOError("x"), "Database I/O error"},
        {leveldb::Status::NotFound("x"), "Database entry missing"},
        {leveldb::Status::InvalidArgument("x"), "Unknown database error"},
        {leveldb::Status::NotSupported("x"), "Unknown database error"},
    };
    // HandleError logs the full status, such as "Corruption: x", and throws only the fixed text of
    // its kind. The log is compared whole, so an extra line fails the test as well.
    for (const auto& c : cases) {
        LogCapture capture;
        try {
            dbwrapper_private::HandleError(c.first);
            ADD_FAILURE() << c.second << " not thrown";
        } catch (const dbwrapper_error& e) {
            EXPECT_EQ(std::string(e.what()), c.second);
        }
        EXPECT_EQ(capture.Finish(), c.first.ToString() + "\n");
    }
}

TEST(DBWrapper, CorruptDatabaseIsRefused)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    {
        CDBWrapper db(path, kCache);
    }
    // A database directory whose current-manifest pointer is garbage is refused as corrupt.
    {
        FILE* f = fopen((path / "CURRENT").string().c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The line has the form LevelDB expects, newline included, but names a manifest that does
        // not exist.
        fputs("MANIFEST-999999\n", f);
        fclose(f);
    }
    LogCapture capture;
    try {
        CDBWrapper db(path, kCache);
        ADD_FAILURE() << "opened";
    } catch (const dbwrapper_error& e) {
        EXPECT_EQ(std::string(e.what()), "Database corrupted");
    }
}

// LevelDB steps over a table block that fails its checksum and goes on: a walk meets the damage
// and says so, whether it ends at the database's end or at the first key of another kind.
TEST(DBWrapper, AWalkOverADamagedTableThrowsInsteadOfEndingEarly)
{
    TempDataDir dir;
    const boost::filesystem::path path = dir.Root() / "db";
    constexpr uint32_t RECORDS = 2000;
    {
        CDBWrapper db(path, kCache);
        CDBBatch batch(db);
        // Each record is a 5-byte key and a 101-byte value, so 2000 of them come to 212,000 bytes
        // and offset 100000 falls among the 'p' records.
        for (uint32_t n = 0; n < RECORDS; ++n) batch.Write(std::make_pair('p', n), std::vector<unsigned char>(100, 1));
        batch.Write('z', 1);
        ASSERT_TRUE(db.WriteBatch(batch));
        // Fresh records sit in memory and in the write-ahead log; the compaction moves them into a
        // table file, the only kind DamageTables touches. The result of 1 below confirms that a
        // single table reached past the offset.
        db.CompactRange('p', 'z');
    }
    // Past the first of the table's blocks of 4 KiB, well before its end.
    ASSERT_EQ(dbtest::DamageTables(path, 100000), 1);

    LogCapture capture;
    // The open itself must succeed: a table's index and footer lie at its end, so the damage shows
    // only when the data block is read.
    CDBWrapper db(path, kCache);
    // Counts the records walked. With the flag it stops at 'z', as a loader of one kind of record
    // would; without it, it goes on until Valid is false. The damage lies before both ends.
    const auto walk = [&db](bool fStopAtOtherKeys) {
        std::unique_ptr<CDBIterator> it = db.NewIterator();
        uint32_t nSeen = 0;
        for (it->Seek(std::make_pair('p', uint32_t{0})); it->Valid(); it->Next()) {
            std::pair<char, uint32_t> key;
            if (fStopAtOtherKeys && (!it->GetKey(key) || key.first != 'p')) break;
            nSeen++;
        }
        return nSeen;
    };
    for (const bool fStopAtOtherKeys : {false, true}) {
        SCOPED_TRACE(fStopAtOtherKeys ? "to the first other key" : "to the end");
        try {
            // The failure is recorded only after the streamed count has been worked out, so a walk
            // that throws goes straight to the catch and records nothing.
            ADD_FAILURE() << walk(fStopAtOtherKeys) << " of " << RECORDS << " records walked without an error";
        } catch (const dbwrapper_error& e) {
            EXPECT_EQ(std::string(e.what()), "Database corrupted");
        }
    }
    EXPECT_NE(capture.Finish().find("Corruption: block checksum mismatch"), std::string::npos);
}

TEST(DBWrapper, CompactionAndSizeEstimate)
{
    // The option holds for the whole test, but only the second open is captured, when there is
    // data to compact.
    TempDataDir dir({"-forcecompactdb"});
    const boost::filesystem::path path = dir.Root() / "db";
    {
        CDBWrapper db(path, kCache, false, false, true);
        CDBBatch batch(db);
        for (uint32_t n = 0; n < 2000; ++n) batch.Write(std::make_pair('p', n), std::vector<unsigned char>(100, 1));
        ASSERT_TRUE(db.WriteBatch(batch));
        // 'q' is the byte after 'p', so the range takes in every pair starting with 'p'. LevelDB's
        // size estimate covers table files and not what is still in memory, which is why the
        // compaction comes first.
        db.CompactRange('p', 'q');
        EXPECT_GT(db.EstimateSize('p', 'q'), 0u);
        EXPECT_EQ(db.EstimateSize('a', 'b'), 0u);
    }
    LogCapture capture;
    CDBWrapper db(path, kCache);
    const std::string log = capture.Finish();
    EXPECT_NE(log.find("Starting database compaction of " + path.string()), std::string::npos);
    EXPECT_NE(log.find("Finished database compaction of " + path.string()), std::string::npos);
}

TEST(DBWrapper, LevelDBInformationLogGoesToTheDebugLogOnlyUnderItsCategory)
{
    CFerroxLevelDBLogger logger;
    {
        LogCapture capture;
        LogTo(logger, "quiet %d", 1);
        EXPECT_EQ(capture.Finish(), "");
    }
    // Lives to the end of the test, so all the cases below run with the category on.
    dbtest::DebugCategories debug({"leveldb"});
    struct Case {
        std::string text;
        std::string logged;
    };
    const std::string big(40000, 'x');
    // A newline is added only where the text lacks one, so "ends\n" is not doubled and an empty
    // message gives a bare newline. 600 characters pass whole, while 40000 are cut to 29998 plus
    // the newline.
    const std::vector<Case> cases = {
        {"short", "short\n"},
        {"ends\n", "ends\n"},
        {"", "\n"},
        {std::string(600, 'y'), std::string(600, 'y') + "\n"},
        {big, std::string(29998, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        // The text goes in as an argument of "%s", so the logger has to format it and its length
        // matters, not that of the format.
        LogTo(logger, "%s", c.text.c_str());
        const std::string out = capture.Finish();
        // Switching categories on writes its own lines first; the message is the last line.
        ASSERT_GE(out.size(), c.logged.size());
        // For "short" the last 6 characters are compared. The size check above keeps the unsigned
        // subtraction from wrapping round, which would make substr throw.
        EXPECT_EQ(out.substr(out.size() - c.logged.size()), c.logged) << c.text.substr(0, 10);
    }
}

} // namespace
