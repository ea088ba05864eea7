// The runtime calls of the tracing library: registration codes, event checks and handles,
// contexts and cf items, ad hoc collections with their files as outside tools and an
// independent reader see them, the appender's batching, the size limit, parking, registered
// collections and the accounting of dropped events.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "run_command.h"
#include "runtime_internal.h"
#include "trace_fixture.h"

using namespace tracetest;

namespace {

// Registers with this binary's usual vendor, no registration id and buffer mode 0, and passes the
// status straight through so that callers can compare codes. Only the highest event, the version
// and the facility vary between tests.
int32_t init(int32_t highest = 8, const char *version = kVersion, int32_t facility = kFacility)
{
    return vur_init(0, kVendor, facility, version, nullptr, nullptr, nullptr, highest, 0);
}

// Passes no context and no list of wanted events, so the event is recorded only if a collection
// takes it; otherwise the status is 39. The const_cast is harmless in mode 0 use here, but mode 1
// writes into the buffer, so a mode 1 caller must hand over writable memory with 32 free bytes
// ahead of the item data.
int32_t point(int32_t event, const void *data = nullptr, int32_t length = 0, int32_t mode = 0)
{
    return vur_event(0, kVendor, kFacility, event, 0, const_cast<void *>(data), length, mode, nullptr, nullptr);
}

// The event records of a data file after its VERSION record.
std::vector<std::vector<uint8_t>> data_records(const std::string &path)
{
    const std::vector<uint8_t> b = read_bytes(path);
    std::vector<std::vector<uint8_t>> out;
    // Records start at 35, the length of the VERSION record. Each one has a 4-byte little-endian
    // length in front that does not count itself: a 36-byte record at 35 puts the next length at
    // 35 + 4 + 36 = 75.
    for (size_t at = 35; at + 4 <= b.size();) {
        const uint32_t n = le32(b, at);
        // A record cut off at the end of the file stops the walk instead of being read past the
        // end, so callers notice it as a missing record in the count.
        if (at + 4 + n > b.size())
            break;
        out.emplace_back(b.begin() + long(at + 4), b.begin() + long(at + 4 + n));
        at += 4 + n;
    }
    return out;
}

// Redirects descriptor 1 itself rather than a C++ stream, so text printed by the library through C
// stdio is caught as well.
std::string capture_stdout(const std::function<void()> &body)
{
    // Text already waiting in stdio's buffer must go to the real output first, or it would end up
    // in the captured text.
    std::fflush(stdout);
    // mkstemp replaces the six X characters in place, which is why the name is a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/rastoke-out-XXXXXX";
    const int fd = mkstemp(name);
    const int saved = dup(1);
    dup2(fd, 1);
    body();
    // The body's last output may still sit in stdio's buffer; flushing after the descriptor is put
    // back would send it to the real output and lose it from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    // Opening by name gives a fresh read position at the start of the file, and the name can only
    // be removed once this stream has opened it.
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unlink(name);
    return text;
}

class Runtime : public TraceHome {};

} // namespace

TEST_F(Runtime, InitRefusesBadArgumentsWithTheirCodes)
{
    const std::string long_id(257, 'x');
    int32_t flags[200];
    int32_t *out = nullptr;
    // Each row spoils one thing and keeps the other arguments acceptable, so the code shows which
    // check refused the call. Modes 1, 2 and 3 are refused here for the flag arguments that go
    // with them, modes 6 and -1 for the mode value itself.
    struct Case {
        int32_t facility;
        const char *version;
        const char *regid;
        int32_t *flags;
        int32_t **out;
        int32_t highest, mode, code;
    } cases[] = {
        {0, "1", nullptr, nullptr, nullptr, 8, 0, 2},          {10000000, "1", nullptr, nullptr, nullptr, 8, 0, 2},
        {1, "", nullptr, nullptr, nullptr, 8, 0, 7},           {1, nullptr, nullptr, nullptr, nullptr, 8, 0, 7},
        {1, "123456789012", nullptr, nullptr, nullptr, 8, 0, 3}, {1, "1", long_id.c_str(), nullptr, nullptr, 8, 0, 4},
        {1, "1", nullptr, nullptr, nullptr, 0, 0, 71},         {1, "1", nullptr, nullptr, nullptr, 8, 1, 76},
        {1, "1", nullptr, nullptr, nullptr, 8, 2, 72},         {1, "1", nullptr, flags, &out, 8, 3, 78},
        {1, "1", nullptr, nullptr, nullptr, 8, 6, 77},         {1, "1", nullptr, nullptr, nullptr, 8, -1, 77},
    };
    // The message replaces a null version by a text, because streaming a null char pointer is
    // undefined.
    for (const Case &c : cases)
        EXPECT_EQ(vur_init(0, kVendor, c.facility, c.version, c.regid, c.flags, c.out, c.highest, c.mode), c.code)
            << c.facility << " " << (c.version ? c.version : "(null)") << " mode " << c.mode;
}

TEST_F(Runtime, SecondRegistrationAndSixthFacilityAreRefused)
{
    // Registrations are told apart by version: repeating the same one gives 8, while four other
    // versions bring the thread to five and the next one is refused with 54.
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(init(), 8);
    for (const char *v : {"2", "3", "4", "5"})
        EXPECT_EQ(init(8, v), 0) << v;
    EXPECT_EQ(init(8, "6"), 54);
    // Facility 999 is not among the registered ones, yet the call returns 0 and still ends tracing
    // for the whole thread, not just for one facility.
    EXPECT_EQ(vur_drop_fac(kVendor, 999, "1"), 0);
    // Dropping shut the thread's tracing down.
    EXPECT_EQ(point(1), 58);
}

TEST_F(Runtime, DisabledOnlyByTheExactValueTrue)
{
    // The comparison is case sensitive: with "true" in lower case the registration goes through
    // with 0, and only "TRUE" in capitals turns it into 6, after which event calls give 58.
    setenv("VUR_DISABLED", "true", 1);
    EXPECT_EQ(init(), 0);
    // Ends the first registration, so that the next init starts afresh and is not a repeat of the
    // same facility and version.
    vur_exit_handler();
    setenv("VUR_DISABLED", "TRUE", 1);
    EXPECT_EQ(init(), 6);
    EXPECT_EQ(point(1), 58);
    unsetenv("VUR_DISABLED");
}

TEST_F(Runtime, EventCallsCheckTheirArgumentsInOrder)
{
    // With 1 as the highest event, event 2 is refused with 89 although it lies in the general
    // range.
    ASSERT_EQ(init(1), 0);
    uint32_t handle = 0;
    EXPECT_EQ(point(2), 89);
    // Facility 0 has a code of its own here, 14, whereas vur_init answers 2 for both 0 and
    // 10000000.
    EXPECT_EQ(vur_event(0, kVendor, 0, 1, 0, nullptr, 0, 0, nullptr, nullptr), 14);
    EXPECT_EQ(vur_event(0, kVendor, 10000000, 1, 0, nullptr, 0, 0, nullptr, nullptr), 2);
    EXPECT_EQ(point(0), 37);
    // Event 129 gives 36 and not 89, although it is also above the registered highest event, so
    // the general range of 1 to 128 is checked first.
    EXPECT_EQ(point(129), 36);
    EXPECT_EQ(vur_start_event(0, kVendor, kFacility, 1, nullptr, 0, nullptr, 0, 0, nullptr, nullptr), 38);
    // Contexts -1 and 5 were not created, which gives 47. No collection records event 1 here, so
    // getting these codes instead of 39 shows that arguments are checked before anybody's interest
    // in the event.
    EXPECT_EQ(vur_event(0, kVendor, kFacility, 1, -1, nullptr, 0, 0, nullptr, nullptr), 47);
    EXPECT_EQ(vur_event(0, kVendor, kFacility, 1, 5, nullptr, 0, 0, nullptr, nullptr), 47);
    EXPECT_EQ(vur_event(0, kVendor + 1, kFacility, 1, 0, nullptr, 0, 0, nullptr, nullptr), 23);
    // Nobody records event 1: 39, or 0 in buffer mode 1, for all three calls.
    EXPECT_EQ(point(1), 39);
    EXPECT_EQ(point(1, nullptr, 0, 1), 0);
    EXPECT_EQ(vur_start_event(0, kVendor, kFacility, 1, &handle, 0, nullptr, 0, 1, nullptr, nullptr), 0);
    EXPECT_EQ(vur_end_event(0, kVendor, kFacility, 1, &handle, 0, nullptr, 0, 1, nullptr, nullptr), 0);
    EXPECT_EQ(vur_start_event(0, kVendor, kFacility, 1, &handle, 0, nullptr, 0, 0, nullptr, nullptr), 39);
}

TEST_F(Runtime, StartHandlesCountThenCycleThroughTheirBase)
{
    ASSERT_EQ(init(), 0);
    // The array is indexed by event number, so events 1 to 128 need 129 places and place 0 belongs
    // to no event. A nonzero place makes the call succeed without a collection.
    int32_t wanted[129] = {};
    wanted[1] = 1;
    uint32_t handle = 0;
    for (uint32_t expected : {1u, 2u, 3u}) {
        ASSERT_EQ(vur_start_event(0, kVendor, kFacility, 1, &handle, 0, nullptr, 0, 0, nullptr, wanted), 0);
        EXPECT_EQ(handle, expected);
    }
    // Once a collection takes the event, handles no longer continue the plain count 1, 2, 3 but
    // run through a block of 1024 values.
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, collection("h").c_str(), fdf_.c_str(), nullptr, 0), 0);
    ASSERT_EQ(vur_start_event(0, kVendor, kFacility, 1, &handle, 0, nullptr, 0, 0, nullptr, nullptr), 0);
    // The first handle of the block is base + 1; the base value itself comes out last, just before
    // the cycle repeats.
    const uint32_t base = handle - 1;
    std::vector<uint32_t> seen{handle};
    // Together with the one above this gives 1025 handles: seen[0] is base + 1, seen[1022] is base
    // + 1023, seen[1023] wraps to base and seen[1024] equals seen[0] again.
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(vur_start_event(0, kVendor, kFacility, 1, &handle, 0, nullptr, 0, 0, nullptr, nullptr), 0);
        seen.push_back(handle);
    }
    EXPECT_EQ(seen[1022], base + 1023);
    EXPECT_EQ(seen[1023], base);
    EXPECT_EQ(seen[1024], base + 1);
    // std::unique only drops neighbours, so the handles are sorted first. Of 1025 values exactly
    // one is a repeat, which leaves 1024.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()) - seen.begin(), 1024);
}

TEST_F(Runtime, ContextsAndCfItems)
{
    ASSERT_EQ(init(), 0);
    int32_t first = 0, second = 0;
    ASSERT_EQ(vur_context(0, &first), 0);
    EXPECT_EQ(first, 1);
    ASSERT_EQ(vur_context(0, &second), 0);
    EXPECT_EQ(second, 2);
    int32_t wanted[129] = {};
    wanted[1] = 1;
    // With the second context created after it, the first is refused with 49 although it still
    // exists; the same call in the newer context succeeds.
    EXPECT_EQ(vur_event(0, kVendor, kFacility, 1, first, nullptr, 0, 0, nullptr, wanted), 49);
    EXPECT_EQ(vur_event(0, kVendor, kFacility, 1, second, nullptr, 0, 0, nullptr, wanted), 0);
    // Item numbers end at 14, so 15 is refused with 57 before any value is stored.
    EXPECT_EQ(vur_cf_value(0, 15, 1, 0, nullptr), 57);
    int32_t *address = nullptr;
    ASSERT_EQ(vur_cf_value(0, 14, 77, second, &address), 0);
    int32_t values[14] = {};
    int32_t *array = nullptr;
    // Item n is found at index n - 1, so item 14 is values[13]. The call fills the caller's array
    // with a copy and also hands out a pointer to the live items, which is why the write through
    // address below shows up in array.
    ASSERT_EQ(vur_get_cf_items(0, values, second, &array), 0);
    EXPECT_EQ(values[13], 77);
    *address = 78;
    EXPECT_EQ(array[13], 78);
    // A deleted context's id comes back with its cf values.
    ASSERT_EQ(vur_delete_context(0, &first), 0);
    // The freed id 1 is given out again instead of 3, although context 2 is still in use.
    int32_t again = 0;
    ASSERT_EQ(vur_context(0, &again), 0);
    EXPECT_EQ(again, 1);
    ASSERT_EQ(vur_delete_context(0, &again), 0);
    // A deleted id gives 47, the same as an id that was never created, until a new context takes
    // it over.
    EXPECT_EQ(vur_event(0, kVendor, kFacility, 1, again, nullptr, 0, 0, nullptr, wanted), 47);
    // 64 contexts fill block 0; the next is 65.
    for (int i = 0; i < 63; ++i) {
        int32_t id = 0;
        ASSERT_EQ(vur_context(0, &id), 0);
    }
    int32_t id = 0;
    ASSERT_EQ(vur_context(0, &id), 0);
    EXPECT_EQ(id, 65);
}

TEST_F(Runtime, AdHocCollectionFilesAsToolsSeeThem)
{
    ASSERT_EQ(init(), 0);
    const std::string path = collection("adhoc");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    // Each event carries its own index as 4 bytes of item data, so order and content can both be
    // checked in the file.
    for (int32_t i = 0; i < 5; ++i)
        ASSERT_EQ(point(3, &i, 4), 0);
    uint32_t handle = 0;
    ASSERT_EQ(vur_start_event(0, kVendor, kFacility, 2, &handle, 0, nullptr, 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(vur_end_event(0, kVendor, kFacility, 2, &handle, 0, nullptr, 0, 0, nullptr, nullptr), 0);
    // Events wait in a buffer, and the closing process record is only written when the collection
    // ends, so the files must not be read before this call.
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, path.c_str(), nullptr), 0);

    // VERSION: type 0, 00 00 43 21, file_version 2, the library version at 12, mark 1 at 31.
    const std::string head = run_command("od -A d -t x1 -N 35 " + path + ".cdf");
    EXPECT_NE(head.find("0000000 00 00 00 00 00 00 43 21 00 00 00 02 56 37 2e 33"), std::string::npos) << head;
    const std::vector<uint8_t> cdf = read_bytes(path + ".cdf");
    EXPECT_EQ(be32(cdf, 31), 1u);
    // The offsets follow from the record lengths: VERSION takes 35 bytes, so the collection record
    // starts at 35 with its status at 39; its 576 bytes lead to the facility file record at 611,
    // whose 260 bytes lead to the embedded definition at 871.
    EXPECT_EQ(be32(cdf, 35), uint32_t(CDF_COL));
    EXPECT_EQ(be32(cdf, 39), 0u);
    EXPECT_EQ(be32(cdf, 611), uint32_t(CDF_FFACFIL));
    const std::string dump = capture_stdout([&] { epccdfdump((path + ".cdf").c_str()); });
    EXPECT_NE(dump.find("CDF_COL rec, col_name:adhoc col_status:0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("col rec offset:35"), std::string::npos);
    EXPECT_NE(dump.find("fdf file rec offset:611"), std::string::npos);
    EXPECT_NE(dump.find("CDF_PROCESS rec"), std::string::npos);
    EXPECT_NE(dump.find("CDF_FAC_REGID rec,vendor:4242 fac_num:17"), std::string::npos);
    EXPECT_NE(dump.find("CDF_PROCESS_END rec"), std::string::npos);
    // The facility definition follows byte for byte, its own VERSION record included.
    const std::vector<uint8_t> fdf = read_bytes(fdf_);
    // This has to stop the test on failure, because std::equal below would otherwise read beyond
    // the end of the shorter file.
    ASSERT_GE(cdf.size(), 871 + fdf.size());
    EXPECT_TRUE(std::equal(fdf.begin(), fdf.end(), cdf.begin() + 871));

    const auto records = data_records(path + ".dat");
    // Five point events plus one start and one end. The start and end calls passed no item data,
    // so their records carry the handle directly after the 32-byte header.
    ASSERT_EQ(records.size(), 7u);
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(records[size_t(i)].size(), 36u);  // header 32, item data 4
        // Offsets count from the header, as data_records has already removed the length: record
        // type at 0, process id at 4, event number at 24, item data from 32. The types seen here
        // are 30 for a point, 27 for a start and 28 for an end.
        EXPECT_EQ(le32(records[size_t(i)], 0), 30u);
        EXPECT_EQ(le32(records[size_t(i)], 4), uint32_t(getpid()));
        EXPECT_EQ(le32(records[size_t(i)], 24), 3u);
        EXPECT_EQ(le32(records[size_t(i)], 32), uint32_t(i));
    }
    EXPECT_EQ(le32(records[5], 0), 27u);
    EXPECT_EQ(le32(records[6], 0), 28u);
    EXPECT_EQ(le32(records[5], 32), handle);
    EXPECT_EQ(le32(records[6], 32), handle);
}

// An independent reader of both files, written from the record layouts alone.
TEST_F(Runtime, IndependentReaderReadsEveryRecord)
{
    // This registration id is given before any collection exists, and the next one is added while
    // the collection is open, so both ways of getting an id record into the file are covered.
    ASSERT_EQ(vur_init(0, kVendor, kFacility, kVersion, "node-7", nullptr, nullptr, 8, 0), 0);
    const std::string path = collection("indep");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    ASSERT_EQ(vur_add_reg_id(0, kVendor, kFacility, kVersion, "second-id", 0), 0);
    // Events cycle through 1 to 8 while the item data counts 0 to 49, which lets the reader check
    // the order without knowing the event numbers.
    for (int32_t i = 0; i < 50; ++i)
        ASSERT_EQ(point(1 + i % 8, &i, 4), 0);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, path.c_str(), nullptr), 0);
    const std::string script = home_.file("reader.py");
    // The stream is a temporary that is destroyed at the end of this statement, so the script is
    // complete on disk before python3 is started.
    std::ofstream(script) << R"PY(
import struct, sys
LEN = {0:35, 1:576, 2:260, 3:12, 4:280, 6:152, 7:299, 8:323, 9:1040, 10:2321, 11:74, 12:64,
       13:20, 14:20, 15:20, 16:74, 17:16, 18:579, 21:330, 22:320, 26:330}
counts = {}
data = open(sys.argv[1] + '.cdf', 'rb').read()
at = 0
while at + 4 <= len(data):
    (t,) = struct.unpack('>i', data[at:at+4])
    n = LEN[t]
    body = data[at:at+n]
    assert len(body) == n, (t, at)
    if t == 0:
        assert struct.unpack('>ii', body[4:12]) == (0x4321, 2)
    if t == 7:
        assert struct.unpack('>i', body[16:20])[0] == 4242
    counts[t] = counts.get(t, 0) + 1
    at += n
assert at == len(data)
dat = open(sys.argv[1] + '.dat', 'rb').read()
assert struct.unpack('>i', dat[:4])[0] == 0
at, events, items = 35, 0, []
while at < len(dat):
    (n,) = struct.unpack('<I', dat[at:at+4])
    kind = struct.unpack('<i', dat[at+4:at+8])[0]
    assert kind in (27, 28, 30)
    items.append(struct.unpack('<i', dat[at+4+32:at+4+36])[0])
    events += 1
    at += 4 + n
assert at == len(dat)
assert items == list(range(len(items)))
print(' '.join('%d:%d' % kv for kv in sorted(counts.items())), 'events:%d' % events)
)PY";
    // Starting from -1 keeps a command that was never run from passing as a success. In the script
    // a failed assert, or a record type without an entry in LEN, ends python3 with a nonzero
    // status and its traceback goes into the failure message.
    int status = -1;
    const std::string out = run_command("python3 " + script + " " + path, &status);
    EXPECT_EQ(status, 0) << out;
    // VERSION twice (the collection's and the facility definition's), one of each record
    // the runtime wrote, two id records (vur_init's at the join, the added one), 50 events.
    EXPECT_EQ(out, "0:2 1:1 2:1 6:1 7:2 9:1 10:1 17:1 18:1 26:8 events:50\n");
}

TEST_F(Runtime, BufferModeOneWritesHeaderIntoTheCallersBuffer)
{
    ASSERT_EQ(init(), 0);
    const std::string path = collection("mode1");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    // In mode 1 the caller leaves 32 bytes for the header in front of the item data; the length
    // passed to the event call counts only the 8 data bytes.
    uint8_t buffer[32 + 8] = {};
    std::memcpy(buffer + 32, "ITEMDATA", 8);
    ASSERT_EQ(point(4, buffer, 8, 1), 0);
    EXPECT_EQ(le32(std::vector<uint8_t>(buffer, buffer + 32), 0), 30u);
    // The collection stays open here, so the record has to be pushed out of the buffer before the
    // file is read.
    ASSERT_EQ(vur_flush(), 0);
    const auto records = data_records(path + ".dat");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::string(records[0].begin() + 32, records[0].end()), "ITEMDATA");
}

TEST_F(Runtime, AppenderBatchesAndWritesLargeRecordsAlone)
{
    ASSERT_EQ(init(), 0);
    const std::string path = collection("batch");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    // The internal collection object is used directly because the buffer size and fill level
    // cannot be seen through the public calls. It is the only ad hoc collection, so it is the head
    // of the list.
    vur::Runtime *rt = vur::runtime();
    vur::Collection *c = rt->adhoc;
    // Empties the buffer before it is swapped, so no record is lost with it and start is a settled
    // file size.
    ASSERT_EQ(vur_flush(), 0);
    const auto size = [&] { return read_bytes(path + ".dat").size(); };
    const size_t start = size();
    // Capacity 100: two 40-byte records wait (88 bytes with their lengths); the third makes
    // them go out and waits itself.
    c->capacity = 100;
    // The new buffer comes from the same allocator as the old one, because the library goes on to
    // own it. Capacity and buffer must change together, or appends would run past the allocation.
    core_free(c->buffer);
    c->buffer = static_cast<uint8_t *>(core_alloc_zeroed(100));
    uint8_t bytes[300] = {};
    // Each record takes 40 bytes plus 4 for its length. Two make 88, and a third would need 132 of
    // the 100 available.
    ASSERT_EQ(vur::append_record(rt, c, c->data, bytes, 40, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(vur::append_record(rt, c, c->data, bytes, 40, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(c->fill, 88);
    EXPECT_EQ(size(), start);
    ASSERT_EQ(vur::append_record(rt, c, c->data, bytes, 40, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(size(), start + 88);
    EXPECT_EQ(c->fill, 44);
    // Capacity 256: a 300-byte record flushes what waits, then goes alone.
    c->capacity = 256;
    core_free(c->buffer);
    c->buffer = static_cast<uint8_t *>(core_alloc_zeroed(256));
    // Gives up the 44 bytes still waiting from the third record along with the old buffer, which
    // is why the file size expected below counts 88 from the first part and not 132.
    c->fill = 0;
    ASSERT_EQ(vur::append_record(rt, c, c->data, bytes, 20, nullptr, 0, nullptr, 0), 0);
    // The three pieces form a single 300-byte record, 304 with its length, which cannot fit into
    // 256. The waiting 24 bytes go out first so that the file keeps the order of the calls, and
    // the buffer keeps its size instead of growing.
    ASSERT_EQ(vur::append_record(rt, c, c->data, bytes, 100, bytes, 100, bytes, 100), 0);
    EXPECT_EQ(size(), start + 88 + 24 + 304);
    EXPECT_EQ(c->fill, 0);
    EXPECT_EQ(c->capacity, 256);
    // A negative length is refused with 35 rather than being converted to a huge size.
    EXPECT_EQ(vur::append_record(rt, c, c->data, bytes, -1, nullptr, 0, nullptr, 0), 35);
}

TEST_F(Runtime, SizeLimitClosesTheCollectionForEveryLaterStart)
{
    ASSERT_EQ(init(), 0);
    const std::string path = collection("limited");
    // The VERSION record and room for a few 40-byte records.
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 35 + 130), 0);
    const std::string before = home_.file("before.cdf");
    // Keeps the definition file as it was before the limit is hit, for the byte comparison further
    // down.
    std::filesystem::copy_file(path + ".cdf", before);
    // A small buffer makes the appends reach the file within the event calls.
    vur::Collection *c = vur::runtime()->adhoc;
    // Two 40-byte entries do not fit into 64 bytes, so from the second event on a call has to
    // write the earlier record out and can report the limit itself.
    c->capacity = 64;
    core_free(c->buffer);
    c->buffer = static_cast<uint8_t *>(core_alloc_zeroed(64));
    int32_t status = 0;
    int32_t calls = 0;
    // The bound of 100 turns a limit that never takes effect into a failed check instead of an
    // endless loop.
    while (status == 0 && calls < 100)
        status = point(1, &calls, 4), ++calls;
    EXPECT_EQ(status, 167);
    // Only the call that runs into the limit reports 167; by the next one the collection has been
    // left and nobody records the event.
    EXPECT_EQ(point(1, &calls, 4), 39);
    const std::vector<uint8_t> cdf = read_bytes(path + ".cdf");
    EXPECT_EQ(be32(cdf, 39), 167u);
    // Only col_status changed in place (cmp counts from 1: bytes 40 to 43).
    const std::string diff =
        run_command("cmp -l -n " + std::to_string(std::filesystem::file_size(before)) + " " + before + " " + path + ".cdf");
    // cmp -l prints byte values in octal, and 167 is 247 octal. The status is stored big-endian,
    // so only its last byte changes from 0, which is byte 43 in cmp's count.
    EXPECT_NE(diff.find("43   0 247"), std::string::npos) << diff;
    // The added newline lets the first line of the output match as well, and keeps 40 from
    // matching inside a longer number such as 140.
    for (const char *byte : {"\n40 ", "\n41 ", "\n42 "})
        EXPECT_EQ(("\n" + diff).find(byte), std::string::npos) << diff;
    EXPECT_LE(read_bytes(path + ".dat").size(), size_t(35 + 130));
    // These calls ask for no limit of 165 bytes any more and are still refused, since the status
    // written into the definition file closes the collection for good.
    EXPECT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 167);
    EXPECT_EQ(vur_bind(0, kVendor, kFacility, kVersion, path.c_str()), 167);
}

TEST_F(Runtime, AdHocListParksTheIdlestAndDropsLongParkedOnes)
{
    ASSERT_EQ(init(), 0);
    const std::string first = collection("c0");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, first.c_str(), fdf_.c_str(), nullptr, 0), 0);
    // Collecting into a collection that is already open gives 62, unlike vur_bind, which accepts
    // it with 0.
    EXPECT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, first.c_str(), fdf_.c_str(), nullptr, 0), 62);
    for (int i = 1; i < 5; ++i)
        ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, collection("c" + std::to_string(i)).c_str(),
                              fdf_.c_str(), nullptr, 0), 0);
    // A sixth parks the first (all equally idle): it is no longer open for vur_cancel.
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, collection("c5").c_str(), fdf_.c_str(), nullptr, 0), 0);
    EXPECT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, first.c_str(), nullptr), 30);
    EXPECT_EQ(vur::runtime()->open_count, 5);
    // vur_bind resumes it; on an open one it does nothing.
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, collection("c5").c_str(), nullptr), 0);
    ASSERT_EQ(vur_bind(0, kVendor, kFacility, kVersion, first.c_str()), 0);
    EXPECT_EQ(vur_bind(0, kVendor, kFacility, kVersion, first.c_str()), 0);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, first.c_str(), nullptr), 0);
    // Idle collections park after 20 flushes; a parked one is dropped after 100, unwritten.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(vur_flush(), 0);
    EXPECT_EQ(vur::runtime()->adhoc, nullptr);
    EXPECT_EQ(vur::runtime()->parked, nullptr);
    // Measured before the exit handler runs: since the dropped collection is no longer known,
    // shutdown adds no closing process record to its file.
    const auto size = std::filesystem::file_size(collection("c1") + ".cdf");
    vur_exit_handler();
    EXPECT_EQ(std::filesystem::file_size(collection("c1") + ".cdf"), size);
}

TEST_F(Runtime, CollectRecreatesFilesMadeFromAnotherDefinition)
{
    ASSERT_EQ(init(), 0);
    const std::string path = collection("swap");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    for (int32_t i = 0; i < 20; ++i)
        ASSERT_EQ(point(1, &i, 4), 0);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, path.c_str(), nullptr), 0);
    // The same definition appends; another one starts both files again, with no tail of
    // the old ones left behind.
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, path.c_str(), nullptr), 0);
    // The reopened collection recorded nothing itself, so the 20 records of the first run are
    // still there and none were added.
    EXPECT_EQ(data_records(path + ".dat").size(), 20u);
    const std::string other = home_.file("other.fdf");
    // This definition has 2 events instead of 8, so it is also shorter. Overwriting without
    // truncating would leave the end of the old definition behind, which the dump would report as
    // a bad record.
    ASSERT_EQ(write_facility(other, 2), 0);
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), other.c_str(), nullptr, 0), 0);
    // Event 1 exists in both definitions, so the one record found below can only come from the new
    // run.
    ASSERT_EQ(point(1), 0);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, path.c_str(), nullptr), 0);
    EXPECT_EQ(data_records(path + ".dat").size(), 1u);
    const std::string dump = capture_stdout([&] { epccdfdump((path + ".cdf").c_str()); });
    EXPECT_EQ(dump.find("Bad record"), std::string::npos) << dump;
    EXPECT_NE(dump.find("fac file:" + other), std::string::npos);
}

TEST_F(Runtime, RegisteredCollectionIsJoinedOnlyInsideTheAdministrationDirectory)
{
    // A definition made as an ad hoc collection in the cdf folder serves as the registered
    // collection's; its facility entry points at the flag records.
    ASSERT_EQ(init(), 0);
    const std::string base = admin("cdf/reg");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, base.c_str(), fdf_.c_str(), nullptr, 0), 0);
    uint8_t entry_copy[COL_FAC_SIZE];
    // The entry is copied while the collection is still open, because the cancel below ends the
    // object it lives in.
    std::memcpy(entry_copy, vur::runtime()->adhoc->entry(0), COL_FAC_SIZE);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, base.c_str(), nullptr), 0);
    // Registered collections are joined during vur_init, so the registration has to end here for
    // the later init to look at the registry again.
    vur_exit_handler();

    // Builds a registry record by hand at the layout's byte offsets, with everything not set here
    // left at zero. State 3 marks the collection as active, and the copied facility entry ties it
    // to this facility.
    auto add = [&](const char *name, const std::string &cdf, const std::string &dat) {
        uint8_t record[EPC_COL_SIZE] = {};
        const uint32_t active = 3;
        std::memcpy(record + COL_STATE, &active, 4);
        std::strcpy(reinterpret_cast<char *>(record + COL_NAME), name);
        std::strcpy(reinterpret_cast<char *>(record + COL_CDF), cdf.c_str());
        std::strcpy(reinterpret_cast<char *>(record + COL_DAT), dat.c_str());
        std::memcpy(record + COL_FACS, entry_copy, COL_FAC_SIZE);
        uint32_t id = 0;
        epcstatus *st = epccol_add(&epcgcolcxt, record, &id);
        EXPECT_EQ(epcst_first(st), 0);
        epcst_free(st);
    };
    const std::string outside = home_.file("outside.dat");
    // Both entries share the definition file and the facility entry and differ only in where the
    // data goes, so the data path alone decides that this one is left out.
    add("elsewhere", base + ".cdf", outside);
    add("reg", base + ".cdf", base + ".dat");
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(point(5, "x", 1), 0);
    // Ends tracing so that the event reaches the data file before it is counted.
    vur_exit_handler();
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(data_records(base + ".dat").size(), 1u);
    // The server's own facility is never joined to registered collections.
    EXPECT_EQ(vur_init(0, VUR_SERVER_VENDOR, VUR_SERVER_FACILITY, kVersion, nullptr, nullptr, nullptr, 8, 0), 0);
    EXPECT_EQ(vur_event(0, VUR_SERVER_VENDOR, VUR_SERVER_FACILITY, 5, 0, nullptr, 0, 0, nullptr, nullptr), 39);
}

TEST_F(Runtime, RecordsThatCannotBeLockedAreCountedAndLogged)
{
    ASSERT_EQ(init(), 0);
    const std::string path = collection("locked");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
    // The three records only wait in the buffer here; the file lock is needed when they are
    // written out.
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(point(1, &i, 4), 0);
    // Another open file of the data file holds the append lock.
    sepcffile *other = sepcffopen((path + ".dat").c_str(), "rb+");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(sepcfflock(other, 1, 0, 1), 0);
    // The flush still returns 0 although the records are lost, so the loss is visible only in the
    // counter and the error log.
    EXPECT_EQ(vur_flush(), 0);
    EXPECT_EQ(vur_dropped_events(), 3u);
    sepcffclose(other);
    // The relative name works because the fixture makes the test's own folder the current one.
    std::ifstream in("VUR_ERROR.LOG");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("3 records dropped: collection " + path + " could not be locked"), std::string::npos) << log;
    EXPECT_NE(log.find("Pid:" + std::to_string(getpid()) + " "), std::string::npos);
    // The failure closed the collection with its status.
    EXPECT_EQ(be32(read_bytes(path + ".cdf"), 39), 43u);
}

TEST_F(Runtime, RegistrationIdsAddAndRemove)
{
    ASSERT_EQ(init(), 0);
    // Adding the same id twice is accepted but not counted: further down a single removal takes it
    // away and the second one gives 51.
    EXPECT_EQ(vur_add_reg_id(0, kVendor, kFacility, kVersion, "id-a", 0), 0);
    EXPECT_EQ(vur_add_reg_id(0, kVendor, kFacility, kVersion, "id-a", 0), 0);
    EXPECT_EQ(vur_add_reg_id(0, kVendor, kFacility, kVersion, nullptr, 0), 4);
    EXPECT_EQ(vur_add_reg_id(0, kVendor, kFacility, kVersion, "id-b", 15), 57);
    EXPECT_EQ(vur_add_reg_id(0, kVendor, kFacility + 1, kVersion, "id-b", 0), 2);
    // Removing by item number without a text succeeds even though nothing was set for item 3,
    // while a text that was never added gives 51.
    EXPECT_EQ(vur_remove_reg_id(0, kVendor, kFacility, kVersion, nullptr, 3), 0);
    EXPECT_EQ(vur_remove_reg_id(0, kVendor, kFacility, kVersion, "never", 0), 51);
    EXPECT_EQ(vur_remove_reg_id(0, kVendor, kFacility, kVersion, "id-a", 0), 0);
    EXPECT_EQ(vur_remove_reg_id(0, kVendor, kFacility, kVersion, "id-a", 0), 51);
}

TEST_F(Runtime, ThreadThatEndsWhileTracingFlushesAndLeavesTheRegistry)
{
    const std::string path = collection("ended");
    // The thread neither flushes nor cancels nor calls the exit handler, so whatever reaches the
    // file is written by the cleanup at the end of the thread. That cleanup has finished once join
    // returns, which makes the reads below free of races.
    std::thread([&] {
        ASSERT_EQ(init(), 0);
        ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, path.c_str(), fdf_.c_str(), nullptr, 0), 0);
        for (int32_t i = 0; i < 10; ++i)
            ASSERT_EQ(point(2, &i, 4), 0);
    }).join();
    EXPECT_EQ(data_records(path + ".dat").size(), 10u);
    uint8_t *record = nullptr;
    // Looks for a used entry in the process registry; -1 means there is none left, so the ended
    // thread has removed its own.
    EXPECT_EQ(epcst_take(epcpro_next_used(&epcgprocxt, &record)), -1);
}

TEST_F(Runtime, LongTextsNeverPassTheirFields)
{
    const char *version = "12345678901";  // 11 characters: accepted, as long as its field
    ASSERT_EQ(init(8, version), 0);
    const std::string longest(255, 'r');
    ASSERT_EQ(vur_add_reg_id(0, kVendor, kFacility, version, longest.c_str(), 0), 0);
    // The limit here is 255 characters: the field in the file is 256 bytes, which leaves one for
    // the terminator.
    EXPECT_EQ(vur_add_reg_id(0, kVendor, kFacility, version, std::string(256, 'r').c_str(), 0), 105);
    const std::string path = collection("texts");
    const std::string fdf = home_.file("long.fdf");
    // The definition is written with the same 11-character version as the registration, instead of
    // the fixture's default one.
    ASSERT_EQ(write_facility(fdf, 8, 0, 0, kFacility, version), 0);
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, version, nullptr, path.c_str(), fdf.c_str(), nullptr, 0), 0);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, version, path.c_str(), nullptr), 0);
    sepcffile *f = nullptr;
    ASSERT_EQ(epccdfopen((path + ".cdf").c_str(), &f), 0);
    int regids = 0;
    // Each record read is a separate allocation that the caller frees. The loop ends on the end
    // marker as well as on null, so a failed read is not dereferenced.
    for (void *r; (r = epccdfread(f)) != EPC_END && r;) {
        // Every record begins with its type, so that field may be read through this cast before
        // the real kind of record is known.
        if (static_cast<epccdf_fac_regid *>(r)->type == CDF_FAC_REGID) {
            auto *reg = static_cast<epccdf_fac_regid *>(r);
            // The 11-byte field keeps 10 characters and a terminator, so the version's last
            // character is cut. strnlen keeps the check inside the field even if the terminator
            // were missing.
            EXPECT_EQ(std::string(reg->fac_ver, strnlen(reg->fac_ver, 11)), "1234567890");
            EXPECT_EQ(strnlen(reg->regid, 256), 255u);
            ++regids;
        }
        core_free(r);
    }
    sepcffclose(f);
    // Only the 255-character id was accepted, so the refused one has left no record.
    EXPECT_EQ(regids, 1);
}

TEST_F(Runtime, RegisteredCollectionsKeepTheirUserRestrictionAndFollowTheRegistry)
{
    ASSERT_EQ(init(), 0);
    const std::string base = admin("cdf/users");
    ASSERT_EQ(vur_collect(0, kVendor, kFacility, kVersion, nullptr, base.c_str(), fdf_.c_str(), nullptr, 0), 0);
    uint8_t entry[COL_FAC_SIZE];
    std::memcpy(entry, vur::runtime()->adhoc->entry(0), COL_FAC_SIZE);
    ASSERT_EQ(vur_cancel(0, kVendor, kFacility, kVersion, base.c_str(), nullptr), 0);
    vur_exit_handler();
    // Two user restrictions at the end of the definition: somebody else, then this user.
    char me[8];
    sepcoget_username(me);
    sepcffile *f = sepcffopen((base + ".cdf").c_str(), "rb+");
    ASSERT_NE(f, nullptr);
    sepcffseek(f, 0, 2);
    // Registry entries point at restrictions by file offset, so the end of the file is noted
    // before the first one is appended there.
    const uint32_t other_at = uint32_t(sepcfftell(f));
    // The casts give both names one type for the initializer list. Names are compared as 8 bytes,
    // so both sources must be at least that long: "nobody!!" has exactly 8 characters.
    for (const char *user : {static_cast<const char *>("nobody!!"), static_cast<const char *>(me)}) {
        epccdf_prores p = {};
        p.type = CDF_PRORES;
        std::memcpy(p.proc_res, user, 8);
        ASSERT_EQ(epccdfwrite(&p, f), 0);
    }
    sepcffclose(f);
    // Like a normal registry entry with one user restriction, found at the given offset in the
    // definition file.
    auto add = [&](const char *name, uint32_t prores_at) {
        uint8_t record[EPC_COL_SIZE] = {};
        const uint32_t active = 3, one = 1;
        std::memcpy(record + COL_STATE, &active, 4);
        std::memcpy(record + COL_PRORES_COUNT, &one, 4);
        std::memcpy(record + COL_PRORES_OFFSET, &prores_at, 4);
        std::strcpy(reinterpret_cast<char *>(record + COL_NAME), name);
        std::strcpy(reinterpret_cast<char *>(record + COL_CDF), (base + ".cdf").c_str());
        std::strcpy(reinterpret_cast<char *>(record + COL_DAT), (base + ".dat").c_str());
        std::memcpy(record + COL_FACS, entry, COL_FAC_SIZE);
        uint32_t id = 0;
        EXPECT_EQ(epcst_take(epccol_add(&epcgcolcxt, record, &id)), 0);
        return id;
    };
    add("others", other_at);
    ASSERT_EQ(init(), 0);
    EXPECT_EQ(point(5), 39);  // another user's collection is not joined
    vur_exit_handler();
    // A restriction record takes 12 bytes in the file, so the one for this user starts 12 after
    // the other. The entry for the other user stays registered and must still be passed over.
    const uint32_t mine = add("mine", other_at + 12);
    ASSERT_EQ(init(), 0);
    ASSERT_EQ(point(5), 0);
    // The scheduler ends the collection and raises the change counter: the next event call
    // leaves it, and nothing records the event any more.
    uint8_t *record = nullptr;
    // The pointer leads to the entry in the registry itself, so the state set below is what the
    // runtime sees.
    ASSERT_EQ(epcst_take(epccol_get(&epcgcolcxt, mine, &record)), 0);
    epcrf_set_word(record + COL_STATE, 5);
    vur::Registration *reg = vur::find_registration(vur::runtime(), kVendor, kFacility, kVersion);
    reg->flags()[0] += 1;
    EXPECT_EQ(point(5), 39);
    // The slot of the registered collection is empty again, so it has really been left and not
    // just skipped for this event.
    EXPECT_EQ(vur::runtime()->slots[0], nullptr);
    // The event recorded before the change was still waiting and is written when the collection is
    // left; the refused one adds nothing.
    EXPECT_EQ(data_records(base + ".dat").size(), 1u);
    const std::string dump = capture_stdout([&] { epccdfdump((base + ".cdf").c_str()); });
    size_t ends = 0;
    // The search restarts one character after each match, so every occurrence is counted once.
    for (size_t at = dump.find("CDF_PROCESS_END"); at != std::string::npos; at = dump.find("CDF_PROCESS_END", at + 1))
        ++ends;
    EXPECT_EQ(ends, 2u);  // the ad hoc run's and the registered one's
}
