// Unit files: names as the helpers compose them, the round trip of a unit image written by
// the engine, and files that are cut off, carry extra bytes or claim more than they hold.
#include "lurvick.h"
#include "quarro_session.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(UnitFiles, NamesAreComposedFromDirectoryBaseAndExtension)
{
    TestSession t{false};
    // The base ends at the first dot and keeps at most eight characters. The extension is the
    // argument if given, otherwise whatever follows that first dot, cut to three. So
    // "pkg.body.text" splits into "pkg" and "body.text" and gives "pkg.bod".
    struct Case {
        const char *directory, *name, *extension, *expected;
    } cases[] = {
        {"/units/", "ABCDEFGHIJ.sql", nullptr, "/units/ABCDEFGH.sql"},
        {nullptr, "A", nullptr, "A."},
        {"lib\\", "STANDARD.PLS", "plx", "lib/STANDARD.plx"},
        {"", "pkg.body.text", nullptr, "pkg.bod"},
        {"d/", "X", "longer", "d/X.lon"},
    };
    for (const Case &c : cases) {
        char out[80];
        ASSERT_EQ(pssgfn(t.s, out, sizeof out, c.directory, c.name, c.extension), 0) << c.name;
        EXPECT_STREQ(out, c.expected);
    }
    // The name needs 4 + 4 + 1 + 3 = 12 characters plus the NUL, more than the 8 here. The old
    // content shows that a refusal leaves an empty string behind.
    char small[8] = "junk";
    EXPECT_EQ(pssgfn(t.s, small, sizeof small, "dir/", "NAME", "ext"), 1);
    EXPECT_STREQ(small, "");
    // Exactly the room for the name and its NUL fits.
    char exact[6];
    // An empty extension is not a null one: it replaces the name's own, and the dot is still
    // written, so four letters take six bytes.
    EXPECT_EQ(pssgfn(t.s, exact, sizeof exact, nullptr, "ABCD", ""), 0);
    EXPECT_STREQ(exact, "ABCD.");
}

struct Files : ::testing::Test {
    TestSession t{true};
    runtime_session *s = t.s;
    TemporaryFolder folder;

    std::string path(const char *name) const { return (folder.path() / name).string(); }
    void write_raw(const std::string &file, const std::vector<uint8_t> &bytes)
    {
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and can be opened again at once.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(Files, AUnitImageWrittenAndReadBackIsTheSameAndLoads)
{
    // A unit as the engine builds one: named, its own first dependency, with code.
    library_unit *unit = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
    unit->name = static_cast<name_record *>(hepgro(s, &unit->heap, sizeof(name_record)));
    *unit->name = {"STANDARD", "DEFAULT_DATABASE", "", 0, 2, 0};
    unit->state = UNIT_LOADED;
    static uint8_t code[6] = {139, 1, 2, 3, 4, 5};
    qro_guarded(s, 0, [&] {
        scmado(s, unit->slot, unit->slot);
        part_init_flat(s, &unit->code, code, sizeof code, 1);
        return scmaep(s, unit->slot, 0);
    });
    uint8_t *image = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(pliget(s, unit, 2, &image, &length), 0);
    pss_file_buffer out{image, length, length};
    // The directory is joined as given, so the slash has to be added here. The whole path must fit
    // the 80-byte buffer of pss_open_unit_file, or no file is opened.
    FILE *f = pss_open_unit_file(s, (folder.path().string() + "/").c_str(), "STANDARD", "qrx", 1);
    ASSERT_NE(f, nullptr);
    // psswrf closes the file whether or not the writes succeed, so f is dead until it is reopened
    // below.
    EXPECT_EQ(psswrf(s, f, &out), 0);

    pss_file_buffer in{};
    // With a null extension the one inside the name is used, which leads to the same path as the
    // write.
    f = pss_open_unit_file(s, (folder.path().string() + "/").c_str(), "STANDARD.qrx", nullptr, 0);
    ASSERT_EQ(pssrdf(s, f, &in), length);
    ASSERT_EQ(in.size, length);
    ASSERT_EQ(in.length, length);
    EXPECT_EQ(std::vector<uint8_t>(in.data, in.data + length), std::vector<uint8_t>(image, image + length));
    // The bytes read are a unit the engine loads and writes again as it was.
    TestSession other{false};
    library_unit *loaded = plilob(other.s, nullptr, in.data, in.length, 0, 7);
    ASSERT_NE(loaded, nullptr) << other.s->check;
    uint8_t *again = nullptr;
    uint32_t again_length = 0;
    ASSERT_EQ(pliget(other.s, loaded, 2, &again, &again_length), 0);
    EXPECT_EQ(std::vector<uint8_t>(again, again + again_length), std::vector<uint8_t>(image, image + length));
    // Each image goes back to the session that produced it, while the block from pssrdf came from
    // the host's allocate and returns through the host's free.
    pmpfre(other.s, again, 0, 0);
    pmpfre(s, image, 0, 0);
    t.host.ops.free(s, s->host, in.data, in.size, 0, 1);
}

TEST_F(Files, FilesThatDisagreeWithTheirLengthAreRefusedBeforeAnyAllocation)
{
    // In "bytes past the image" the word says 2 but three bytes are read, so the sizes differ. The
    // zero length agrees with its empty content and needs the separate test for 0.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"half a length word", {0, 0}},
        {"cut off", {0, 0, 0, 8, 1, 2, 3}},
        {"a length of four gigabytes over three bytes", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}},
        {"bytes past the image", {0, 0, 0, 2, 1, 2, 3}},
        {"a zero length", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        write_raw(path("u.qrx"), c.bytes);
        size_t before = t.host.allocations;
        // Junk values make it visible that pssrdf clears all the fields before it looks at the
        // file.
        pss_file_buffer in{reinterpret_cast<uint8_t *>(1), 9, 9};
        EXPECT_EQ(pssrdf(s, dllfopen(path("u.qrx").c_str(), "rb"), &in), 0u) << c.what;
        EXPECT_EQ(in.data, nullptr) << c.what;
        EXPECT_EQ(in.size, 0u) << c.what;
        EXPECT_EQ(t.host.allocations, before) << c.what;
    }
    pss_file_buffer in{};
    EXPECT_EQ(pssrdf(s, nullptr, &in), 0u);
    write_raw(path("good.qrx"), {0, 0, 0, 3, 7, 8, 9});
    ASSERT_EQ(pssrdf(s, dllfopen(path("good.qrx").c_str(), "rb"), &in), 3u);
    EXPECT_EQ(in.data[2], 9);
    t.host.ops.free(s, s->host, in.data, in.size, 0, 1);
}

TEST_F(Files, AWriteThatFailsIsReportedAsAFailure)
{
    // At 65536 bytes the data should outgrow the stream's buffer, so the failure can show in
    // fwrite and not just at the close.
    std::vector<uint8_t> bytes(1 << 16, 7);
    pss_file_buffer out{bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size())};
    FILE *full = dllfopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_NE(psswrf(s, full, &out), 0);
}

}  // namespace
