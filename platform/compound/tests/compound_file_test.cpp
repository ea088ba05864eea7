// Compound files written here are read by python3-olefile and recognised by file(1); files
// read here come back byte for byte, and damaged files are refused without a crash. Running out
// of memory anywhere in a call gives the call's failure value, never an exception.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "compound_file.h"
#include "refusing_new.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace {

// googletest builds a new fixture object for each test, so no test sees another's files. folder
// must stay declared before dir and path: members are initialised in declaration order, and both
// take their value from it.
class CompoundFile : public ::testing::Test {
protected:
    TemporaryFolder folder{"cf-test"};
    std::string dir = folder.str(), path = folder.file("test.cfb");
};

// The same n and seed give the same bytes on each run and platform, since the standard fixes the
// output of mt19937. The tests lean on this to rebuild the expected bytes from a seed instead of
// keeping them.
std::vector<uint8_t> pattern(size_t n, unsigned seed)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (auto &b : v) b = (uint8_t)rng();
    return v;
}

TEST_F(CompoundFile, StreamsOfEverySizeAreReadByOlefile)
{
    // These sizes lie on and beside 64 and 4096, the format's usual short-sector size and the size
    // from which a stream gets ordinary sectors. The 8 MiB stream takes 16384 sectors of 512
    // bytes, so 128 allocation-table sectors at 128 entries each. That is more than the 109 the
    // header can list, so the table's own list must go on outside the header.
    const size_t sizes[] = {0, 1, 63, 64, 700, 4095, 4096, 4097, 70000, 8u << 20};
    cf_storage *s = cf_create(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    for (size_t i = 0; i < std::size(sizes); i++) {
        cf_stream *st = cf_stream_create(s, ("S" + std::to_string(i)).c_str());
        ASSERT_NE(st, nullptr);
        // The index is the seed, so both later loops can build the same bytes again from i alone.
        auto data = pattern(sizes[i], (unsigned)i);
        // The empty stream is made but never written; it must still be listed, with length 0.
        if (!data.empty()) {
            ASSERT_EQ(cf_stream_write(st, 0, data.data(), data.size()), (long)data.size());
        }
        cf_stream_release(st);
    }
    ASSERT_EQ(cf_commit(s), 0);
    cf_release(s);

    EXPECT_NE(run_command("file -b " + path).find("Composite Document File"), std::string::npos);
    // The entries are sorted by the number after the S, because the directory keeps an order of
    // its own. Each printed line has the form of the lines gathered in want: name, length, digest.
    std::string script =
        "import olefile,hashlib,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for e in sorted(o.listdir(), key=lambda e:int(e[0][1:])):\n"
        "  d=o.openstream(e).read()\n"
        "  print(e[0], len(d), hashlib.sha256(d).hexdigest())\n";
    std::ofstream(dir + "/list.py") << script;
    std::string out = run_command("/usr/bin/python3 " + dir + "/list.py " + path);
    std::string want;
    for (size_t i = 0; i < std::size(sizes); i++) {
        auto data = pattern(sizes[i], (unsigned)i);
        std::ofstream(dir + "/blob", std::ios::binary).write(reinterpret_cast<char *>(data.data()), data.size());
        std::string sum = run_command("sha256sum " + dir + "/blob | cut -c1-64");
        // cut ends its output with a newline, which has to go here because the sum is put inside a
        // longer line.
        sum.pop_back();
        want += "S" + std::to_string(i) + " " + std::to_string(sizes[i]) + " " + sum + "\n";
    }
    EXPECT_EQ(out, want);

    cf_storage *r = cf_open(path.c_str(), 0);
    ASSERT_NE(r, nullptr);
    for (size_t i = 0; i < std::size(sizes); i++) {
        cf_stream *st = cf_stream_open(r, ("S" + std::to_string(i)).c_str());
        ASSERT_NE(st, nullptr);
        auto data = pattern(sizes[i], (unsigned)i);
        std::vector<uint8_t> back(sizes[i]);
        EXPECT_EQ(cf_stream_size(st), (int64_t)sizes[i]);
        EXPECT_EQ(cf_stream_read(st, 0, back.data(), back.size()), (long)sizes[i]);
        EXPECT_EQ(back, data);
        cf_stream_release(st);
    }
    EXPECT_EQ(cf_stream_open(r, "missing"), nullptr);
    cf_release(r);
}

// Leaves name holding exactly data, whether or not it existed, since creating a stream empties it.
// Nothing is committed here. A failed ASSERT ends this helper and not the test that called it.
void put(cf_storage *s, const char *name, const std::vector<uint8_t> &data)
{
    cf_stream *st = cf_stream_create(s, name);
    ASSERT_NE(st, nullptr) << name;
    if (!data.empty()) {
        EXPECT_EQ(cf_stream_write(st, 0, data.data(), data.size()), (long)data.size());
    }
    cf_stream_release(st);
}

// The image belongs to the caller, so it is copied into the vector and then freed. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> image_of(cf_storage *s)
{
    void *bytes = nullptr;
    size_t size = 0;
    EXPECT_EQ(cf_image(s, &bytes, &size), 0);
    std::vector<uint8_t> out(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + size);
    std::free(bytes);
    return out;
}

// Sub-storages nested two deep, made in memory, are what olefile lists, with their class;
// an image read back and written again is the same bytes, and a copy of a sub-storage is a
// compound file of its own.
TEST_F(CompoundFile, SubStoragesInMemoryAreListedByOlefileAndComeBackTheSame)
{
    cf_storage *s = cf_create_memory();
    ASSERT_NE(s, nullptr);
    cf_storage *t1 = cf_storage_create(s, "Tenant 1");
    cf_storage *t2 = cf_storage_create(s, "Tenant 2");
    ASSERT_TRUE(t1 && t2);
    // A class identifier is stored with its first three fields little-endian and its last eight
    // bytes in order: 02 97 02 00 is printed as 00029702, and C0 00 00 00 00 00 00 46 as
    // C000-000000000046. The output expected from olefile below shows this text form.
    const uint8_t clsid[16] = {0x02, 0x97, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_EQ(cf_set_class(t1, clsid), 0);
    // The escape ends at the T, which is no hex digit, so the name begins with the single control
    // character 3. The streams of 40 and 9000 bytes put both short and ordinary sectors inside a
    // sub-storage.
    put(t1, "\x03Tenant Info", pattern(40, 1));
    put(t1, "\x02OlePres000", pattern(9000, 2));
    cf_storage *inner = cf_storage_create(t1, "Inner");
    put(inner, "CONTENTS", pattern(100, 3));
    cf_release(inner);
    put(t2, "\x03Tenant Info", pattern(40, 4));
    put(s, "\x03Tenant Info", pattern(8, 5));
    // A stream's name is not a storage's and the other way round.
    EXPECT_EQ(cf_storage_create(s, "\x03Tenant Info"), nullptr);
    EXPECT_EQ(cf_stream_create(s, "Tenant 1"), nullptr);
    EXPECT_EQ(cf_storage_open(s, "Tenant 3"), nullptr);
    cf_release(t2);
    std::vector<uint8_t> first = image_of(s);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char *>(first.data()), first.size());
    // get_type gives 2 for a stream, so streams are printed with their size and storages with an
    // S. Sorting puts names that begin with a control character ahead of those that begin with a
    // letter.
    std::string out = run_command("/usr/bin/python3 -c \"import olefile,sys;o=olefile.OleFileIO(sys.argv[1]);"
                                  "[print('/'.join(e), o.get_size('/'.join(e)) if o.get_type(e)==2 else 'S') "
                                  "for e in sorted(o.listdir(storages=True))];print(o.getclsid('Tenant 1'))\" " + path);
    EXPECT_EQ(out, "\x03Tenant Info 8\nTenant 1 S\nTenant 1/\x02OlePres000 9000\nTenant 1/\x03Tenant Info 40\n"
                   "Tenant 1/Inner S\nTenant 1/Inner/CONTENTS 100\nTenant 2 S\nTenant 2/\x03Tenant Info 40\n"
                   "00029702-0000-0000-C000-000000000046\n");

    // Opened for writing but left unchanged, so writing the image again must not reorder or
    // renumber anything.
    cf_storage *back = cf_open_memory(first.data(), first.size(), 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(image_of(back), first);
    cf_storage *again = cf_storage_open(back, "Tenant 1");
    ASSERT_NE(again, nullptr);
    uint8_t got[16];
    cf_get_class(again, got);
    EXPECT_EQ(std::memcmp(got, clsid, 16), 0);
    // The sub-storage alone, copied into a compound file of its own.
    cf_storage *alone = cf_create_memory();
    ASSERT_EQ(cf_copy_to(again, alone), 0);
    // image_of runs twice here, the bytes coming from one image and the size from the other. This
    // holds because the same unchanged storage gives images of equal length, and both temporaries
    // live until the call has returned.
    cf_storage *reopened = cf_open_memory(image_of(alone).data(), image_of(alone).size(), 0);
    ASSERT_NE(reopened, nullptr);
    std::vector<std::string> names;
    char name[64];
    int is_storage = 0;
    for (size_t i = 0; cf_element(reopened, i, name, sizeof name, &is_storage) == 0; i++)
        names.push_back(std::string(name) + (is_storage ? "/" : ""));
    // Sorted first, so the check does not depend on the order in which the copy placed the
    // elements.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"\x02OlePres000", "\x03Tenant Info", "Inner/"}));
    cf_release(reopened);
    cf_release(alone);
    cf_release(again);
    cf_release(back);
    cf_release(t1);
    cf_release(s);
}

TEST_F(CompoundFile, RevertReadsTheFileAgainOnlyWhenNothingElseIsOpen)
{
    cf_storage *s = cf_create(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    cf_stream *kept = cf_stream_create(s, "kept");
    ASSERT_EQ(cf_stream_write(kept, 0, "abcdef", 6), 6);
    cf_stream_release(kept);
    ASSERT_EQ(cf_commit(s), 0);
    cf_stream *stm = cf_stream_open(s, "kept");
    // The cut from 6 bytes to 2 is not committed, so the file still holds all six for the revert
    // to bring back.
    ASSERT_EQ(cf_stream_set_size(stm, 2), 0);
    EXPECT_EQ(cf_stream_size(stm), 2);
    EXPECT_EQ(cf_revert(s), -1) << "a stream of it is open";
    cf_stream_release(stm);
    // Made after the commit and never written to the file, so the revert has to make it vanish.
    cf_stream *extra = cf_stream_create(s, "extra");
    cf_stream_release(extra);
    ASSERT_EQ(cf_revert(s), 0);
    stm = cf_stream_open(s, "kept");
    ASSERT_NE(stm, nullptr);
    char back[8] = {};
    // Eight bytes are asked for and six exist: a read that meets the end of the stream returns the
    // count it got.
    EXPECT_EQ(cf_stream_read(stm, 0, back, sizeof back), 6);
    EXPECT_EQ(std::string(back, 6), "abcdef");
    cf_stream_release(stm);
    EXPECT_EQ(cf_stream_open(s, "extra"), nullptr);
    cf_release(s);
    cf_storage *memory = cf_create_memory();
    EXPECT_EQ(cf_revert(memory), -1) << "nothing to read again";
    cf_release(memory);
}

// The digest keeps the newline that cut prints, so it compares equal to the output of other
// commands that end in one. Each call overwrites the same file, blob, in dir.
std::string sha256_of(const std::string &dir, const std::vector<uint8_t> &bytes)
{
    std::ofstream(dir + "/blob", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return run_command("sha256sum " + dir + "/blob | cut -c1-64");
}

// Opening at the end makes the first position the file's length; a file that cannot be opened
// gives -1.
long file_size(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return long(in.tellg());
}

// A file opened for writing takes its large streams' changes in free sectors: until the
// commit libgsf and olefile read the former bytes, and a revert forgets the changes; after
// the commit they read the new ones. Commit after commit, the sectors a commit frees are
// taken again, so the file stops growing.
TEST_F(CompoundFile, ChangesInPlaceAppearWithTheCommitOnly)
{
    const std::vector<uint8_t> first = pattern(300000, 21), small = pattern(100, 22), other = pattern(50000, 24);
    cf_storage *s = cf_create(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    put(s, "Big", first);
    put(s, "Small", small);
    for (const char *name : {"Tenant 1", "Tenant 2"}) {
        cf_storage *tenant = cf_storage_create(s, name);
        put(tenant, "CONTENTS", pattern(10000, 26));
        cf_release(tenant);
    }
    ASSERT_EQ(cf_commit(s), 0);
    cf_release(s);
    // gsf runs as a process of its own, so it sees what the file holds and nothing of what an open
    // handle has pending. The stream name goes into a shell command as it is, so a name with a
    // space must bring its own quotes, as 'Tenant 1/CONTENTS' does below.
    auto gsf_sum = [&](const std::string &stream) {
        return run_command("gsf cat " + path + " " + stream + " | sha256sum | cut -c1-64");
    };
    auto olefile_names = [&] {
        return run_command("/usr/bin/python3 -c \"import olefile,sys;o=olefile.OleFileIO(sys.argv[1]);"
                           "print(sorted('/'.join(e) for e in o.listdir()))\" " + path);
    };
    ASSERT_EQ(gsf_sum("Big"), sha256_of(dir, first));

    std::vector<uint8_t> model = first;
    // Makes one set of changes to the storage and the same to model, without a commit. model
    // starts again from first, so w must hold the first committed state each time: the second call
    // is right because a revert comes before it. All handles opened here are released again, which
    // that revert needs.
    auto change = [&](cf_storage *w) {
        cf_stream *st = cf_stream_open(w, "Big");
        ASSERT_NE(st, nullptr);
        const std::vector<uint8_t> over = pattern(5000, 23), tail = pattern(70000, 25);
        // Neither end falls on a sector boundary: the write covers bytes 1001 to 6000, from the
        // middle of the stream's second 512-byte sector to the middle of its twelfth. The bytes
        // around it in those two sectors must be kept.
        ASSERT_EQ(cf_stream_write(st, 1001, over.data(), over.size()), long(over.size()));
        // Starts exactly at the end of the stream and takes it from 300000 to 370000 bytes.
        ASSERT_EQ(cf_stream_write(st, int64_t(first.size()), tail.data(), tail.size()), long(tail.size()));
        cf_stream_release(st);
        put(w, "Other", other);
        ASSERT_EQ(cf_destroy_element(w, "Tenant 2"), 0);
        model = first;
        std::copy(over.begin(), over.end(), model.begin() + 1001);
        model.insert(model.end(), tail.begin(), tail.end());
    };
    cf_storage *w = cf_open(path.c_str(), 1);
    ASSERT_NE(w, nullptr);
    change(w);
    EXPECT_EQ(gsf_sum("Big"), sha256_of(dir, first)) << "before the commit";
    EXPECT_EQ(olefile_names(), "['Big', 'Small', 'Tenant 1/CONTENTS', 'Tenant 2/CONTENTS']\n");
    ASSERT_EQ(cf_revert(w), 0);
    cf_stream *st = cf_stream_open(w, "Big");
    std::vector<uint8_t> back(first.size());
    ASSERT_EQ(cf_stream_read(st, 0, back.data(), back.size()), long(back.size()));
    EXPECT_EQ(back, first);
    EXPECT_EQ(cf_stream_size(st), int64_t(first.size()));
    cf_stream_release(st);
    EXPECT_EQ(cf_stream_open(w, "Other"), nullptr);

    change(w);
    ASSERT_EQ(cf_commit(w), 0);
    EXPECT_EQ(olefile_names(), "['Big', 'Other', 'Small', 'Tenant 1/CONTENTS']\n");
    EXPECT_EQ(gsf_sum("Big"), sha256_of(dir, model));
    EXPECT_EQ(gsf_sum("Other"), sha256_of(dir, other));
    EXPECT_EQ(gsf_sum("Small"), sha256_of(dir, small));
    EXPECT_EQ(gsf_sum("'Tenant 1/CONTENTS'"), sha256_of(dir, pattern(10000, 26)));

    std::vector<long> sizes;
    // Each round replaces all 370000 bytes of Big and commits. New sectors are needed while the
    // old ones still belong to the committed file, so the file may grow at first. The sizes are
    // therefore compared from the third round on, when freed sectors must be enough.
    for (unsigned round = 0; round < 6; round++) {
        model = pattern(model.size(), 40 + round);
        cf_stream *big = cf_stream_open(w, "Big");
        ASSERT_EQ(cf_stream_write(big, 0, model.data(), model.size()), long(model.size()));
        cf_stream_release(big);
        ASSERT_EQ(cf_commit(w), 0);
        sizes.push_back(file_size(path));
    }
    cf_release(w);
    EXPECT_EQ(sizes[5], sizes[2]) << "the freed sectors are taken again";
    EXPECT_LT(sizes[5], long(3 * model.size()));
    EXPECT_EQ(gsf_sum("Big"), sha256_of(dir, model));
    EXPECT_EQ(gsf_sum("Other"), sha256_of(dir, other));
}

// Readers and a writer of one file at once: a reader opened while a writer changes the file in
// place reads what was committed when it opened, however often the writer commits; a writer
// opened while a reader keeps its streams in the file holds the file whole and replaces it, so
// the reader's bytes stay as they were; of two writers, the last to commit makes the file.
TEST_F(CompoundFile, ReadersKeepTheirBytesWhileAWriterCommits)
{
    const std::vector<uint8_t> first = pattern(200000, 51);
    cf_storage *s = cf_create(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    put(s, "Big", first);
    ASSERT_EQ(cf_commit(s), 0);
    cf_release(s);
    // A stream that cannot be opened gives an empty vector, which then fails the caller's
    // comparison with the expected bytes.
    auto read_big = [](cf_storage *r) {
        cf_stream *st = cf_stream_open(r, "Big");
        std::vector<uint8_t> back(st ? size_t(cf_stream_size(st)) : 0);
        EXPECT_EQ(cf_stream_read(st, 0, back.data(), back.size()), long(back.size()));
        cf_stream_release(st);
        return back;
    };
    // Replaces Big and commits it, returning the new bytes. Each call in this test has a seed of
    // its own, so any two versions of the file can be told apart.
    auto rewrite = [&](cf_storage *w, unsigned seed) {
        const std::vector<uint8_t> bytes = pattern(first.size(), seed);
        put(w, "Big", bytes);
        EXPECT_EQ(cf_commit(w), 0);
        return bytes;
    };

    // The order of opening matters: the writer comes first, with no reader yet, and so changes the
    // file in place. The second part below opens them the other way round.
    cf_storage *writer = cf_open(path.c_str(), 1);
    ASSERT_NE(writer, nullptr);
    cf_storage *reader = cf_open(path.c_str(), 0);
    ASSERT_NE(reader, nullptr);
    // One commit would not be enough: it frees the sectors the reader still reads from, and it is
    // the next commit that might write over them.
    rewrite(writer, 52);
    const std::vector<uint8_t> last = rewrite(writer, 53);  // takes the sectors the first commit freed
    EXPECT_EQ(read_big(reader), first);
    cf_release(reader);
    cf_release(writer);

    reader = cf_open(path.c_str(), 0);
    ASSERT_NE(reader, nullptr);
    writer = cf_open(path.c_str(), 1);
    ASSERT_NE(writer, nullptr);
    rewrite(writer, 54);
    const std::vector<uint8_t> newest = rewrite(writer, 55);
    cf_release(writer);
    EXPECT_EQ(read_big(reader), last);
    cf_release(reader);
    // A reader opened now sees the replaced file, while the earlier one still read what was there
    // when it opened.
    reader = cf_open(path.c_str(), 0);
    EXPECT_EQ(read_big(reader), newest);
    cf_release(reader);

    // Two writers: the one holding the file whole replaces it; the one changing it in place
    // then commits last, and its commit is the file's.
    cf_storage *in_place = cf_open(path.c_str(), 1), *whole = cf_open(path.c_str(), 1);
    ASSERT_TRUE(in_place && whole);
    rewrite(whole, 56);
    cf_release(whole);
    // Two commits again, so that the second also works on sectors the first one freed, after whole
    // has put another file in place.
    rewrite(in_place, 57);
    const std::vector<uint8_t> after = rewrite(in_place, 58);
    cf_release(in_place);
    reader = cf_open(path.c_str(), 0);
    EXPECT_EQ(read_big(reader), after);
    cf_release(reader);
}

// A damaged file in which a stream's directory entry starts on another's chain: once one of
// them is cut and the file committed, each has sectors of its own and the other keeps its
// bytes.
TEST_F(CompoundFile, StreamsSharingSectorsArePartedAtTheCommit)
{
    // At 10000 bytes each, A and B are past the 4096 limit, so the start sector in their directory
    // entries names a chain of ordinary sectors.
    const std::vector<uint8_t> a = pattern(10000, 31);
    cf_storage *s = cf_create(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    put(s, "A", a);
    put(s, "B", pattern(10000, 32));
    ASSERT_EQ(cf_commit(s), 0);
    cf_release(s);
    std::vector<char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Reads a little-endian 32-bit number. Each char goes through uint8_t first, because a
    // negative char would otherwise spread its sign over the higher bytes.
    auto rd32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    // The header keeps the number of the first directory sector at 0x30. The header itself fills
    // the first 512 bytes, so sector n starts at (n + 1) * 512: sector 3 is at 2048. This dir
    // hides the fixture's dir, which is why the folder is reached through folder.str() further
    // down.
    const size_t dir = (size_t(rd32(0x30)) + 1) * 512;
    size_t entry_a = 0, entry_b = 0;
    // A directory sector holds four entries of 128 bytes, enough for the root, A and B. Names are
    // UTF-16, so a zero at byte 2 means the name ends after one letter. An offset of 0 can stand
    // for not found, as the header lies there.
    for (size_t e = dir; e < dir + 512; e += 128) {
        if (bytes[e] == 'A' && bytes[e + 2] == 0) entry_a = e;
        if (bytes[e] == 'B' && bytes[e + 2] == 0) entry_b = e;
    }
    ASSERT_TRUE(entry_a && entry_b);
    // The four bytes at 0x74 are an entry's start sector. With A's copied into B's, both streams
    // run along A's chain, while B keeps its own recorded size.
    std::copy(bytes.begin() + long(entry_a) + 0x74, bytes.begin() + long(entry_a) + 0x78, bytes.begin() + long(entry_b) + 0x74);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    cf_storage *w = cf_open(path.c_str(), 1);
    ASSERT_NE(w, nullptr);
    cf_stream *b = cf_stream_open(w, "B");
    // 6000 bytes is still above the 4096 limit, so B stays in ordinary sectors. Since it now reads
    // along A's chain, what must be left in it is the first 6000 bytes of a.
    ASSERT_EQ(cf_stream_set_size(b, 6000), 0);
    cf_stream_release(b);
    ASSERT_EQ(cf_commit(w), 0);
    cf_release(w);
    const std::string out = run_command(
        "/usr/bin/python3 -c \"import olefile,hashlib,sys;o=olefile.OleFileIO(sys.argv[1]);"
        "print(hashlib.sha256(o.openstream('A').read()).hexdigest());"
        "print(hashlib.sha256(o.openstream('B').read()).hexdigest())\" " + path);
    EXPECT_EQ(out, sha256_of(folder.str(), a) + sha256_of(folder.str(), std::vector<uint8_t>(a.begin(), a.begin() + 6000)));
    cf_storage *r = cf_open(path.c_str(), 0);
    ASSERT_NE(r, nullptr) << "the file reads whole";
    cf_release(r);
}

TEST_F(CompoundFile, ATemporaryFileGoesWithItsLastHandle)
{
    // TMPDIR is set just for the call that makes the file, and unset before the ASSERT, so that a
    // failure cannot leave it set for later tests.
    setenv("TMPDIR", dir.c_str(), 1);
    cf_storage *s = cf_create_temporary();
    unsetenv("TMPDIR");
    ASSERT_NE(s, nullptr);
    cf_storage *sub = cf_storage_create(s, "Tenant 7");
    put(sub, "CONTENTS", pattern(5000, 9));
    // Committed through the sub-storage's handle, which writes the whole file.
    ASSERT_EQ(cf_commit(sub), 0);
    EXPECT_NE(run_command("ls " + dir), "");
    cf_release(s);
    EXPECT_NE(run_command("ls " + dir), "");  // the sub-storage keeps the file open
    cf_release(sub);
    EXPECT_EQ(run_command("ls " + dir), "");
}

TEST_F(CompoundFile, ConversionKeepsTheFormerBytesAsContents)
{
    auto data = pattern(9000, 7);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char *>(data.data()), data.size());
    EXPECT_EQ(cf_is_compound(path.c_str()), 1);
    cf_storage *s = cf_create(path.c_str(), 1);
    ASSERT_NE(s, nullptr);
    // Released without a commit: the conversion has to be in the file already when cf_create
    // returns.
    cf_release(s);
    EXPECT_EQ(cf_is_compound(path.c_str()), 0);
    // The bytes go out through the binary buffer, as text output would try to encode them.
    std::string out = run_command("/usr/bin/python3 -c \"import olefile,sys;o=olefile.OleFileIO(sys.argv[1]);"
                          "sys.stdout.buffer.write(o.openstream('CONTENTS').read())\" " + path);
    EXPECT_EQ(out, std::string(data.begin(), data.end()));
}

TEST_F(CompoundFile, DamagedFilesAreRefused)
{
    cf_storage *s = cf_create(path.c_str(), 0);
    cf_stream *st = cf_stream_create(s, "CONTENTS");
    auto data = pattern(20000, 3);
    cf_stream_write(st, 0, data.data(), data.size());
    cf_stream_release(st);
    cf_commit(s);
    cf_release(s);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> good((std::istreambuf_iterator<char>(in)), {});
    // A fixed seed makes the damage the same on each run, so a round that fails can be repeated.
    std::mt19937 rng(11);
    // Every third round cuts the file to a random shorter length, which may be 0. The others
    // overwrite eight bytes, odd rounds within the 512-byte header and even rounds anywhere: round
    // 1 hits the header, 2 the whole file, 3 cuts, 4 the whole file, 5 the header. Each kind gets
    // 100 of the 300 rounds.
    for (int round = 0; round < 300; round++) {
        std::vector<char> bad = good;
        if (round % 3 == 0)
            bad.resize(rng() % bad.size());
        else
            for (int k = 0; k < 8; k++) bad[rng() % std::min<size_t>(bad.size(), round % 2 ? 512 : bad.size())] = (char)rng();
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bad.data(), bad.size());
        // Either outcome is accepted, since damage that falls on stream data alone can leave a
        // file that opens. A file that does open must also get through the read, whatever that
        // returns.
        if (cf_storage *r = cf_open(path.c_str(), 0)) {
            if (cf_stream *c = cf_stream_open(r, "CONTENTS")) {
                std::vector<uint8_t> buf(64);
                cf_stream_read(c, 0, buf.data(), buf.size());
                cf_stream_release(c);
            }
            cf_release(r);
        }
    }
    EXPECT_EQ(cf_open((dir + "/none").c_str(), 0), nullptr);
}

// Runs call with its first, second, third ... allocation refused until it runs with none refused;
// call says whether it succeeded. Every refusal must end in the failure value, not a throw.
void refuse_each_allocation(const std::function<bool()> &call)
{
    // n is the number of allocations granted before one is refused, so each pass gets one step
    // further into the call. The call runs many times and must cope with whatever its earlier
    // failed runs left behind. The limit stops the loop if no pass ever runs without a refusal.
    for (long n = 0;; n++) {
        ASSERT_LT(n, 100000) << "the call never ran with every allocation granted";
        bool ok = false, threw = false;
        refuse_allocations_after(n);
        try {
            ok = call();
        } catch (...) {
            threw = true;
        }
        // Must come before the assertions, which allocate memory themselves when they build a
        // message.
        grant_all_allocations();
        ASSERT_FALSE(threw) << "allocation " << n;
        // A pass without a refusal has reached the end of the call's allocations: it must succeed,
        // and it ends the loop. After a pass with a refusal just the absence of a throw is checked
        // here, not the value of ok.
        if (!allocation_was_refused()) {
            ASSERT_TRUE(ok) << "with every allocation granted";
            return;
        }
    }
}

TEST_F(CompoundFile, RunningOutOfMemoryGivesTheFailureValue)
{
    auto data = pattern(9000, 5);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char *>(data.data()), data.size());
    // A conversion that fails leaves the file as it was, so the one that succeeds wraps the
    // former bytes once.
    refuse_each_allocation([&] {
        cf_storage *s = cf_create(path.c_str(), 1);
        cf_release(s);
        return s != nullptr;
    });
    EXPECT_EQ(cf_is_compound(path.c_str()), 0);

    refuse_each_allocation([&] {
        cf_storage *s = cf_open(path.c_str(), 1);
        if (!s) return false;
        // Creating the stream empties it, so each attempt starts alike even if an earlier one left
        // a Second behind. The write starts at offset 100 of an empty stream and so also covers
        // the path that fills a gap.
        cf_stream *st = cf_stream_create(s, "Second");
        bool ok = st && cf_stream_write(st, 100, data.data(), 5000) == 5000 && cf_commit(s) == 0;
        cf_stream_release(st);
        cf_release(s);
        return ok;
    });

    // Allocated outside the lambda, so that the refusals fall on the calls under test and not on
    // the buffer. The comparison with data also shows that the failed attempts before did no harm
    // to CONTENTS.
    std::vector<uint8_t> back(data.size());
    refuse_each_allocation([&] {
        cf_storage *s = cf_open(path.c_str(), 0);
        cf_stream *st = s ? cf_stream_open(s, "CONTENTS") : nullptr;
        bool ok = st && cf_stream_read(st, 0, back.data(), back.size()) == (long)back.size() && back == data;
        cf_stream_release(st);
        cf_release(s);
        return ok;
    });
    EXPECT_EQ(cf_is_compound(path.c_str()), 0);
}

}  // namespace

namespace {

// A large stream written in small pieces past the size where its bytes move to a mapping of
// their own, with writes beyond its end, overwrites, cuts and lengthenings and a copy into
// another storage: what olefile reads is what a plain vector of the same writes holds.
TEST(CompoundFileGrowth, AStreamWrittenInPiecesKeepsEveryByte)
{
    TemporaryFolder folder("compound-growth");
    const std::string path = folder.file("grown.stg");
    cf_storage *s = cf_create(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    cf_stream *st = cf_stream_create(s, "Grown");
    ASSERT_NE(st, nullptr);
    std::vector<uint8_t> model;
    // Applies one write to both the stream and model. Growing model with zeros before the copy
    // mirrors what a write beyond the stream's end must leave in the gap. The bytes rise by 7
    // modulo 256 from seed, so a misplaced piece shows up.
    auto write = [&](size_t at, size_t n, uint8_t seed) {
        std::vector<uint8_t> piece(n);
        for (size_t i = 0; i < n; ++i) piece[i] = uint8_t(seed + i * 7);
        ASSERT_EQ(cf_stream_write(st, int64_t(at), piece.data(), n), long(n));
        if (model.size() < at + n) model.resize(at + n, 0);
        std::copy(piece.begin(), piece.end(), model.begin() + long(at));
    };
    // 4093 shares no factor with the sector size, so the pieces keep meeting sector boundaries at
    // new places. The 769 pieces end at 3147517, a little past 3 MiB.
    for (size_t at = 0; at < (3u << 20); at += 4093) write(at, 4093, uint8_t(at >> 12));
    write(model.size() + 5000, 100, 9);  // beyond the end: zeros between
    write(1u << 19, 70000, 200);         // over the middle
    // Cutting and then lengthening checks that the 1000000 bytes gained read as zeros, and that
    // those cut off do not come back.
    ASSERT_EQ(cf_stream_set_size(st, 1500000), 0);
    model.resize(1500000);
    ASSERT_EQ(cf_stream_set_size(st, 2500000), 0);
    model.resize(2500000, 0);
    // Falls inside the zeros just added, which must stay zero on both sides of it.
    write(2400000, 10, 1);
    cf_stream_release(st);
    cf_storage *copy = cf_storage_create(s, "Copy");
    ASSERT_NE(copy, nullptr);
    cf_storage *from = cf_storage_create(s, "From");
    cf_stream *inner = cf_stream_create(from, "Inner");
    ASSERT_EQ(cf_stream_write(inner, 0, model.data(), model.size()), long(model.size()));
    cf_stream_release(inner);
    ASSERT_EQ(cf_copy_to(from, copy), 0);
    // Both sub-storage handles go before the commit; their contents remain part of the file, which
    // s holds open.
    cf_release(from);
    cf_release(copy);
    ASSERT_EQ(cf_commit(s), 0);
    cf_release(s);

    std::ofstream(folder.file("blob"), std::ios::binary).write(reinterpret_cast<const char *>(model.data()),
                                                              std::streamsize(model.size()));
    std::string sum = run_command("sha256sum " + folder.file("blob") + " | cut -c1-64");
    const std::string out = run_command(
        "/usr/bin/python3 -c \"import olefile,hashlib,sys;o=olefile.OleFileIO(sys.argv[1]);"
        "print(hashlib.sha256(o.openstream('Grown').read()).hexdigest());"
        "print(hashlib.sha256(o.openstream('Copy/Inner').read()).hexdigest())\" " + path);
    // Grown and the copied Inner hold the same bytes, so the same digest is expected twice; sum
    // still has its newline, matching the one print adds.
    EXPECT_EQ(out, sum + sum);
}

} // namespace
