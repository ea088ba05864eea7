// The language integration's ground floor: the integration context, the chains a loaded
// module keeps with stored references, the page arena the module writer builds images in
// (read back by the module loader), paged library files, the built-in entry table as a
// language session finds its rows, and the engine commands built-ins queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>
#include <unistd.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include "iigc.h"
#include "net.h"
#include "run_command.h"

#include "ca_element.h"
#include "db.h"
#include "dep.h"
#include "ib.h"
#include "ifdb.h"
#include "ifmi.h"
#include "ifzgch.h"
#include "ifzmac.h"
#include "ict.h"
#include "ickds.h"
#include "ifkzqn.h"
#include "ifkupd_records.h"
#include "ifksql.h"
#include "icrg.h"
#include "ifpfu_groups.h"
#include "parameter_lists.h"
#include "builtin_values.h"
#include "jorvane.h"
#include "ip.h"
#include "sif.h"
#include "coldrave.h"
#include "im.h"
#include "forms/test_host.h"
#include "iw.h"

// posix_spawn takes its child's environment from this array, so the report server started further
// down sees the QUENDAL_NET_DIR that setenv has just put there.
extern char **environ;
#include "iwed.h"

namespace {

// Stores v with its low byte first, growing the buffer with zeros when it is too short and leaving
// longer buffers at their length: 0xDEADBEEF at 40 becomes EF BE AD DE in bytes 40 to 43. Growth
// may move the vector's storage, so a data() pointer taken before a put32 must not be used after
// it.
void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Packs a stored reference: the offset in the upper 24 bits, the segment number in the low 8.
// ref(3, 0x10) is 0x1003 and ref(1, 8) is 0x801. An offset of 0x1000000 or more would lose its top
// bits, and a segment number above 255 would run into the offset. No segment uses number 0 here,
// so the word 0 is free to mean null.
uint32_t ref(uint32_t segment, uint32_t offset) { return offset << 8 | segment; }

// A file image of segments held in vectors; segment 0 is empty as the writer leaves it.
struct image {
    // The index in this vector is the segment number that ref() writes. The descriptors in pieces
    // and the pointers in view borrow from these buffers, and a copied image keeps a view aimed at
    // the source's pieces until get() is called on the copy itself.
    std::vector<std::vector<unsigned char>> segments;
    std::vector<sif_piece> pieces;
    sif_image view{};
    explicit image(size_t count) : segments(count) {}
    // Rebuilds the descriptors on each call, because put32 and text may have moved or lengthened a
    // segment since the last one. The result points into this object and goes stale as soon as a
    // segment grows or the image dies. An empty segment is handed out as a null address with size
    // 0.
    const sif_image *get()
    {
        pieces.clear();
        size_t total = 0;
        for (auto &s : segments) {
            pieces.push_back({s.empty() ? nullptr : s.data(), uint32_t(s.size())});
            total += s.size();
        }
        view.piece_count = uint32_t(pieces.size());
        view.pieces = pieces.data();
        view.file_size = total + SIF_HEADER_SIZE;
        return &view;
    }
    // Copies the string together with its terminator and grows the segment just enough to hold it.
    // Text written last therefore ends on the segment's final byte, which the unterminated-text
    // case below depends on when it overwrites back().
    void text(size_t segment, size_t at, const char *t)
    {
        auto &s = segments[segment];
        if (s.size() < at + std::strlen(t) + 1) s.resize(at + std::strlen(t) + 1);
        std::memcpy(s.data() + at, t, std::strlen(t) + 1);
    }
};

// Goes through the numbered property accessors and then looks at the plain fields, so that a code
// wired to the wrong field shows up. Word, pointer and handle properties have separate accessors,
// and the code numbers are shared between them.
TEST(IntegrationContext, PropertyCodesReachTheirFields)
{
    forms_contexts f;
    void *out = nullptr;
    ASSERT_EQ(ipgc_create(&out, f.common), 0);
    auto *c = static_cast<ipgch>(out);
    EXPECT_EQ(ipgc_get_word(c, 4), 6u);
    EXPECT_EQ(ipgc_get_handle(c, 1), 0u);
    EXPECT_EQ(ipgc_get_handle(c, 2), reinterpret_cast<uintptr_t>(f.common));
    // The stored value differs for each code: 18 gets 54, 21 gets 63 and 31 gets 93. The 63 is
    // read again later through the small area's address, where code 21 is the second word, so
    // these values have to stay in place until then.
    for (int32_t code : {18, 19, 20, 21, 22, 29, 31}) {
        ipgc_set_word(c, code, uint32_t(code * 3));
        EXPECT_EQ(ipgc_get_word(c, code), uint32_t(code * 3)) << code;
    }
    int marker[16];
    // The modulus lets 16 markers serve codes up to 28, so 9 and 25 share marker[9], and 10 to 12
    // share theirs with 26 to 28. Codes 6 and 8 have a marker to themselves, which is what lets
    // the form and session fields be checked by address afterwards.
    for (int32_t code : {5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 25, 26, 27, 28}) {
        ipgc_set_pointer(c, code, &marker[code % 16]);
        EXPECT_EQ(ipgc_get_pointer(c, code), &marker[code % 16]) << code;
    }
    EXPECT_EQ(c->form, &marker[8]);
    EXPECT_EQ(c->session, &marker[6]);
    // 24 is the small area's address: its words are 20 to 22.
    EXPECT_EQ(static_cast<uint32_t *>(ipgc_get_pointer(c, 24))[1], 63u);
    EXPECT_EQ(ipgc_get_pointer(c, 23), c->large_area);
    ipgc_destroy(c);
    ipgc_destroy(nullptr);
}

// A library counts as shared only when its whole name stands in the semicolon-separated list.
// Before a list is set the answer is 0 and not an error.
TEST(IntegrationContext, ApplicationLibrariesAreNamedOnce)
{
    forms_contexts f;
    void *out = nullptr;
    ASSERT_EQ(ipgc_create(&out, f.common), 0);
    auto *c = static_cast<ipgch>(out);
    EXPECT_EQ(iprl_is_shared_library(c, "util"), 0) << "no list";
    // The empty name between the two semicolons takes no place in the list. util, report and a to
    // h make ten names, so h is the last one kept and tenth is the eleventh. Had the empty name
    // been counted, h would already have been dropped.
    ASSERT_EQ(iprl_set_application_libraries(c, "util;;report;a;b;c;d;e;f;g;h;tenth"), 0);
    EXPECT_EQ(iprl_is_shared_library(c, "util"), 1);
    EXPECT_EQ(iprl_is_shared_library(c, "report"), 1);
    EXPECT_EQ(iprl_is_shared_library(c, "h"), 1);
    EXPECT_EQ(iprl_is_shared_library(c, "tenth"), 0) << "at most ten names are kept";
    EXPECT_EQ(iprl_is_shared_library(c, "utilx"), 0);
    ipgc_destroy(c);
}

// Builds one stored library record by hand and relocates it. The record is four words: an unused
// one, the file name, the library name and the next record. The image must outlive the chain,
// because the relocated entry points at the record's bytes inside the segment.
TEST(StoredChains, ReferencesResolveInsideTheirSegment)
{
    image m(4);
    // Segment 3, offset 0x10: the library record; its texts in segment 1.
    m.segments[3].resize(0x10);
    // The four words at 0x10 to 0x1C make the segment exactly 0x20 bytes long. A head reference to
    // 0x14 would need bytes up to 0x24 and so runs four bytes past the end, which is the first
    // refused case below.
    put32(m.segments[3], 0x10, 0);
    put32(m.segments[3], 0x14, ref(1, 0));
    put32(m.segments[3], 0x18, ref(1, 8));
    put32(m.segments[3], 0x1C, 0);
    m.text(1, 0, "lib.diz");
    m.text(1, 8, "LIB");
    m.segments[2].resize(64);  // segment 2 is longer than the offset: nothing reads it
    iprl_library *chain = nullptr;
    ASSERT_EQ(iprl_relocate_chain(ref(3, 0x10), m.get(), &chain), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->record, m.segments[3].data() + 16);
    EXPECT_STREQ(chain->file_name, "lib.diz");
    EXPECT_STREQ(chain->library_name, "LIB");
    EXPECT_EQ(chain->next, nullptr) << "the stored 0 ends the chain";
    iprl_free_chain(chain);

    EXPECT_EQ(iprl_relocate_chain(0, m.get(), &chain), 0);
    EXPECT_EQ(chain, nullptr) << "word 0 is null";

    // A record running past its segment's end, a segment that does not exist, an unterminated
    // text and a chain that links back to itself all refuse the module.
    struct bad {
        // Each case pairs a head reference with a change made to a private copy of the good image.
        // The first two cases damage nothing and are wrong through their head alone: 0x14 leaves
        // too few bytes for a record, and segment 9 does not exist in an image of four.
        const char *what;
        uint32_t head;
        std::function<void(image &)> change;
    };
    for (const bad &b : std::vector<bad>{
             {"record past the end", ref(3, 0x14), [](image &) {}},
             {"no such segment", ref(9, 0), [](image &) {}},
             {"text without its end", ref(3, 0x10), [](image &i) { i.segments[1].back() = 'x'; }},
             {"a ring", ref(3, 0x10), [](image &i) { put32(i.segments[3], 0x1C, ref(3, 0x10)); }},
         }) {
        // The copy owns its own segment bytes, so a damaged case cannot spoil the next one. The
        // change has to come before get(), which then describes the copy's buffers and not those
        // of m.
        image copy = m;
        b.change(copy);
        // The output starts as a non-null pattern, so the check for null afterwards proves that
        // the failing relocation wrote it. A null start would pass even if the function left the
        // output alone.
        iprl_library *out = reinterpret_cast<iprl_library *>(1);
        EXPECT_EQ(iprl_relocate_chain(b.head, copy.get(), &out), IPRL_WRONG_FILE) << b.what;
        EXPECT_EQ(out, nullptr) << b.what;
    }
}

// A unit record here is four words, with the next unit in the first, the name in the second and
// the info record in the fourth. The info record's second word leads to the encoded image and its
// third is where a decoded handle would sit.
TEST(StoredChains, ProgramUnitsKeepTheirEncodedImage)
{
    image m(2);
    auto &s = m.segments[1];
    // unit record at 0 (next at 16), second at 16 (next 0); info records at 32 and 48.
    put32(s, 0, ref(1, 16));
    // The names live at 64 and 72 and the info record at 32, so all the references stay inside
    // segment 1. The second unit's info word is 0, and its relocated entry must then report no
    // encoded image instead of failing.
    put32(s, 4, ref(1, 64));
    put32(s, 12, ref(1, 32));
    put32(s, 16, 0);
    put32(s, 20, ref(1, 72));
    put32(s, 28, 0);
    put32(s, 36, ref(1, 80));
    put32(s, 40, 0xDEADBEEF);  // a decoded handle stored by mistake is not taken
    m.text(1, 64, "P1");
    m.text(1, 72, "P2");
    put32(s, 80, 0x01020304);
    ipfbv_program_unit *chain = nullptr;
    ASSERT_EQ(ipfbv_relocate_nested_chain(ref(1, 0), m.get(), &chain), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_STREQ(chain->name, "P1");
    // The entry points straight at byte 80 of the segment, so no copy of the image is made and the
    // segment has to stay alive while the chain is used.
    EXPECT_EQ(chain->info.encoded, s.data() + 80);
    EXPECT_EQ(chain->info.unit, nullptr);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_STREQ(chain->next->name, "P2");
    EXPECT_EQ(chain->next->info.encoded, nullptr);
    ipfbv_free_unit_chain(chain);
}

// Two blocks of a stored bind table: 585 rows and 115; rows of kind 2 keep their number.
image bind_table(uint32_t second_count = 700)
{
    // Lays both blocks out in one segment: the first header at 0, its rows from 16, the second
    // block's rows from 16396, two value words at 19616, the name at 19624 and the second header
    // at 19632. A row takes 28 bytes, so 585 rows fill 16380 of them.
    image m(2);
    auto &s = m.segments[1];
    const uint32_t rows1 = 16, rows2 = rows1 + 585 * 28, values = rows2 + 115 * 28, names = values + 8;
    put32(s, 0, 585);
    put32(s, 4, ref(1, rows1));
    // The first and third words of the header both hold 585. In the second header both normally
    // hold 700, the running total, and not the block's own 115 rows; second_count replaces the
    // first of the two.
    put32(s, 8, 585);
    put32(s, 12, ref(1, names + 8));  // next block
    for (uint32_t i = 0; i < 700; ++i) {
        // The two arms address the blocks separately although the blocks are adjacent here. Index
        // 585, the first row of the second block, lands on rows2 at 16396, and index 699 ends at
        // 19616, just where the value words begin.
        const uint32_t at = (i < 585 ? rows1 : rows2 - 585 * 28) + 28 * i;
        // Every third row is of kind 2, starting with index 0. Its first word is then a plain
        // number and not a reference: row 1 holds 0x1234, while row 650 (index 649, remainder 1)
        // is of kind 1 and refers to the name g1.
        const uint32_t kind = i % 3 == 0 ? 2 : 1;
        put32(s, at, kind == 2 ? 0x1234 + i : ref(1, names));
        put32(s, at + 4, kind);
        put32(s, at + 8, 1);
        put32(s, at + 12, 255);
        put32(s, at + 16, 0);
        put32(s, at + 20, i + 1);
        put32(s, at + 24, ref(1, values));
    }
    put32(s, values, 0);
    put32(s, values + 4, 0);
    m.text(1, names, "g1");
    put32(s, names + 8, second_count);
    put32(s, names + 12, ref(1, rows2));
    put32(s, names + 16, 700);
    put32(s, names + 20, 0);
    return m;
}

// Relocates the two blocks and looks rows up by their number, which runs on across blocks. The
// cumulative field of a block is the number of its last row, so the difference between neighbours
// is the later block's row count.
TEST(StoredChains, BindTableBlocksAreFoundByNumber)
{
    image m = bind_table();
    ipfbv_bind_block *table = nullptr;
    ASSERT_EQ(ipfbv_relocate_table_chain(ref(1, 0), m.get(), &table), 0);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->next, nullptr);
    EXPECT_EQ(table->next->cumulative - table->cumulative, 115);
    ipfbv_bind_row *row = ifzgch_find_bind_row(nullptr, table, 650);
    ASSERT_NE(row, nullptr);
    // Row numbers start at 1 while the array starts at 0. Number 650 lies past the first block's
    // 585, so it is the 65th row of the second block, at index 650 - 585 - 1 = 64.
    EXPECT_EQ(row, &table->next->rows[650 - 585 - 1]);
    EXPECT_EQ(row->number, 650);
    EXPECT_STREQ(static_cast<const char *>(row->target), "g1");
    const ipfbv_bind_row *system = ifzgch_find_bind_row(nullptr, table, 1);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->kind, IPFBV_BIND_SYSTEM);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(system->target), 0x1234u) << "kind 2 keeps its word";
    // Numbers on either side of the valid range 1 to 700 find nothing and give null, so callers
    // have to check the result before using a row.
    EXPECT_EQ(ifzgch_find_bind_row(nullptr, table, 701), nullptr);
    EXPECT_EQ(ifzgch_find_bind_row(nullptr, table, 0), nullptr);
    ipfbv_free_bind_tables(nullptr, table, 1);

    // A second block claiming more rows than its segment holds, or a count that falls back.
    for (uint32_t count : {701u, 585u, 2000u}) {
        // A count of 585 leaves the second block with no rows beyond the first, and 2000 would ask
        // for 1415 rows, or 39620 bytes, from a segment of 19648. The count 701 claims a 116th row
        // that would start on the value words. The table pointer must come back null in each case.
        image bad = bind_table(count);
        EXPECT_EQ(ipfbv_relocate_table_chain(ref(1, 0), bad.get(), &table), IPRL_WRONG_FILE) << count;
        EXPECT_EQ(table, nullptr);
    }
}

// Covers the arena's small rules: rounding to four bytes, refusal of blocks that are too large,
// the two ways of copying text, and the turning of addresses into references.
TEST(PageArena, AllocatesInWordsAndRefusesOversizedBlocks)
{
    ifzgch_arena *a = nullptr;
    ASSERT_EQ(ifzgch_arena_create(nullptr, 64, 64, &a), 0);
    auto *one = static_cast<unsigned char *>(ifzgch_arena_alloc(a, 1));
    auto *next = static_cast<unsigned char *>(ifzgch_arena_alloc(a, 1));
    EXPECT_EQ(next - one, 4) << "1 byte takes 4";
    EXPECT_EQ(ifzgch_arena_alloc(a, IFZGCH_ALLOC_LIMIT), nullptr);
    EXPECT_EQ(ifzgch_arena_alloc(a, 0x1000000), nullptr) << "larger than a page can hold";
    void *text = nullptr;
    uint32_t length = 0;
    // The counted copy reports 3 for abc, so its length leaves the terminator out. The cstring
    // form gives no length and its copy can be read as an ordinary C string.
    ASSERT_EQ(ifzgch_arena_copy_text(a, "abc", &text, &length), 0);
    EXPECT_EQ(length, 3u);
    ASSERT_EQ(ifzgch_arena_copy_cstring(a, "abc", &text), 0);
    EXPECT_STREQ(static_cast<char *>(text), "abc");
    // The address of a local variable lies in none of the arena's pages, so the reference call
    // must answer 1. A null address is a legal link that stays 0 and succeeds; the caller can
    // therefore convert an empty next pointer without testing it first.
    uintptr_t outside = reinterpret_cast<uintptr_t>(&length);
    EXPECT_EQ(ifzgch_arena_reference(a, &outside), 1);
    uintptr_t null_address = 0;
    EXPECT_EQ(ifzgch_arena_reference(a, &null_address), 0);
    EXPECT_EQ(null_address, 0u);
    ifzgch_arena_free(a);
}

// An offset has 24 bits, so a segment can span 0x1000000 bytes. Two blocks of 0x800000 fill that
// exactly, and the third allocation has to open another segment to remain addressable.
TEST(PageArena, ImagesPastSixteenMegabytesOpenASecondSegment)
{
    ifzgch_arena *a = nullptr;
    ASSERT_EQ(ifzgch_arena_create(nullptr, 0x800000, 0x800000, &a), 0);
    void *p1 = ifzgch_arena_alloc(a, 0x800000);
    void *p2 = ifzgch_arena_alloc(a, 0x800000);
    auto *p3 = static_cast<unsigned char *>(ifzgch_arena_alloc(a, 0x200));
    ASSERT_TRUE(p1 && p2 && p3);
    uint32_t header[IFZGCH_HEADER_WORDS] = {};
    // The caller supplies the first free segment number and the layout moves it on by the segments
    // it uses, here from 1 to 3. Starting at 1 leaves segment 0 unused. The sizes follow from word
    // 6, indexed by segment number.
    header[5] = 1;
    ifzgch_arena_layout(a, nullptr, header);
    EXPECT_EQ(header[3], 2u) << "segments of the main arena";
    EXPECT_EQ(header[5], 3u) << "next free segment";
    EXPECT_EQ(header[6 + 1], 0x1000000u);
    EXPECT_EQ(header[6 + 2], 0x200u);
    // The offset is measured from the start of the second segment, not of the arena: 0x100 shifted
    // by 8 with segment 2 gives 0x10002. For p2 the offset is 0x800000 in segment 1, which gives
    // 0x80000001 and still fits in 32 bits.
    uintptr_t at = reinterpret_cast<uintptr_t>(p3 + 0x100);
    ASSERT_EQ(ifzgch_arena_reference(a, &at), 0);
    EXPECT_EQ(at, 0x10002u);
    uintptr_t first = reinterpret_cast<uintptr_t>(p2);
    ASSERT_EQ(ifzgch_arena_reference(a, &first), 0);
    EXPECT_EQ(first, uintptr_t(0x800000) << 8 | 1);
    ifzgch_arena_free(a);
}

// The module writer's road: records assembled in two arenas, their links turned into
// references, the file written; the loader opens it and the walk finds the records again.
TEST(PageArena, AWrittenModuleLoadsAndItsChainResolves)
{
    // Goes the whole way from records in memory to a file and back. The order matters: allocate,
    // lay out, convert links, take the head reference, write, free the arenas, and only then load,
    // so that what is found can come from nowhere but the file.
    forms_contexts f;
    forms_scratch scratch;
    ifzgch_arena *main = nullptr, *second = nullptr;
    ASSERT_EQ(ifzgch_arena_create(nullptr, 256, 256, &main), 0);
    ASSERT_EQ(ifzgch_arena_create(main, 256, 256, &second), 0);
    void *file_name = nullptr, *library_name = nullptr, *r1 = nullptr, *r2 = nullptr;
    // The texts go into the second arena and the records into the main one, so the links between
    // them cross arenas. The sizes checked later follow from this: first.diz takes 10 bytes
    // rounded to 12 and SECOND takes 7 rounded to 8, 20 together, while the two records make 32.
    ASSERT_EQ(ifzgch_arena_copy_cstring(second, "first.diz", &file_name), 0);
    ASSERT_EQ(ifzgch_arena_copy_cstring(second, "SECOND", &library_name), 0);
    ASSERT_EQ(ifzgch_alloc_cleared(main, 16, &r1), 0);
    ASSERT_EQ(ifzgch_alloc_cleared(main, 16, &r2), 0);
    uint32_t header[IFZGCH_HEADER_WORDS] = {SIF_FILE_MARK, SIF_FORM, 10};
    header[5] = 1;
    // The layout covers both arenas and settles the segment numbers, so it has to run before the
    // links are converted.
    ifzgch_arena_layout(main, second, header);
    // Converts a pointer into a reference and stores it as the given 32-bit word of a record. The
    // ASSERT inside leaves just the lambda when it fails, so the test itself would carry on with
    // that word still zero.
    auto link = [&](void *record, int word, void *to) {
        uintptr_t a = reinterpret_cast<uintptr_t>(to);
        ASSERT_EQ(ifzgch_arena_reference(main, &a), 0);
        const auto w = uint32_t(a);
        std::memcpy(static_cast<unsigned char *>(record) + 4 * word, &w, 4);
    };
    link(r1, 1, file_name);
    link(r1, 2, library_name);
    link(r1, 3, r2);
    // The second record carries the two names swapped, which makes it recognisable after loading.
    // Its fourth word is left at the zero that ifzgch_alloc_cleared gave it, and that zero ends
    // the chain.
    link(r2, 1, library_name);
    link(r2, 2, file_name);
    // The head reference must be taken while the arena is alive. After the file has been loaded,
    // this number is the one thing needed to find the first record again.
    uintptr_t head = reinterpret_cast<uintptr_t>(r1);
    ASSERT_EQ(ifzgch_arena_reference(main, &head), 0);
    size_t main_bytes = 0, second_bytes = 0;
    ifzgch_arena_sizes(main, second, &main_bytes, &second_bytes);
    EXPECT_EQ(main_bytes, 32u);
    EXPECT_EQ(second_bytes, 20u);
    const std::string path = scratch.path("chain.fmx");
    ASSERT_EQ(ifzgch_arena_write(main, second, path.c_str(), header), 0);
    ifzgch_arena_free(second);
    ifzgch_arena_free(main);

    sif_image *loaded = nullptr;
    char found[600] = {};
    uint32_t version = 0;
    ASSERT_EQ(sif_load_file_image(f.common, nullptr, &loaded, SIF_FORM, path.c_str(), nullptr, found, 100, 1, &version),
              0);
    iprl_library *chain = nullptr;
    ASSERT_EQ(iprl_relocate_chain(uint32_t(head), loaded, &chain), 0);
    ASSERT_TRUE(chain && chain->next);
    EXPECT_STREQ(chain->file_name, "first.diz");
    EXPECT_STREQ(chain->library_name, "SECOND");
    EXPECT_STREQ(chain->next->file_name, "SECOND");
    EXPECT_EQ(chain->next->next, nullptr);
    // The chain's entries point into the loaded image, so the chain is freed before the file is
    // unmapped.
    iprl_free_chain(chain);
    sif_image *owner = nullptr;
    sif_unmap_file(f.common, loaded, &owner);
}

// A library file of the named entries, each with its data, built by the writer.
struct entry_desc {
    // The writer stores this length plus its terminator in a single byte, so a name may have at
    // most 254 characters.
    std::string name;
    uint16_t kind;
    std::string data;
};
// Writes a library through the cache and fills the directory by hand. Entry i takes 24 bytes from
// 92 + 24 * i: name page at 0, data page at 2, name offset at 4, data offset at 8, name size with
// terminator at 12, kind at 14 and data length at 20. A failed ASSERT returns from this helper
// alone, and the calling test goes on.
void write_library(const std::string &path, const std::vector<entry_desc> &entries, uint32_t version = IPDL_VERSION,
                   uint32_t pad_before_data = 0)
{
    ipdl_cache *cache = ipdl_new_cache();
    unsigned char *h = ipdl_new_header(nullptr, cache, uint16_t(entries.size()));
    ASSERT_NE(h, nullptr);
    // Replaces the version in bytes 4 to 7 of the header, lowest byte first. This is how a file
    // that looks older or newer than the reader accepts is made.
    for (int i = 0; i < 4; ++i) h[4 + i] = uint8_t(version >> (8 * i));
    for (size_t i = 0; i < entries.size(); ++i) {
        unsigned char *d = h + 92 + 24 * i;
        uint16_t page;
        uint32_t offset;
        // The reservation returns the place to write to and also tells the page and offset that
        // the directory needs. Both outputs are used again for the data, so the name's position
        // has to be stored in the entry before the next reservation.
        unsigned char *name = ipdl_reserve(nullptr, cache, uint32_t(entries[i].name.size() + 1), &page, &offset);
        std::memcpy(name, entries[i].name.c_str(), entries[i].name.size() + 1);
        d[0] = uint8_t(page), d[1] = uint8_t(page >> 8);
        for (int k = 0; k < 4; ++k) d[4 + k] = uint8_t(offset >> (8 * k));
        d[12] = uint8_t(entries[i].name.size() + 1);
        d[14] = uint8_t(entries[i].kind);
        if (pad_before_data) ipdl_reserve(nullptr, cache, pad_before_data, &page, &offset);
        unsigned char *data = ipdl_reserve(nullptr, cache, uint32_t(entries[i].data.size()), &page, &offset);
        std::memcpy(data, entries[i].data.data(), entries[i].data.size());
        d[2] = uint8_t(page), d[3] = uint8_t(page >> 8);
        for (int k = 0; k < 4; ++k) d[8 + k] = uint8_t(offset >> (8 * k));
        for (int k = 0; k < 4; ++k) d[20 + k] = uint8_t(entries[i].data.size() >> (8 * k));
    }
    ASSERT_EQ(ipdl_write_file(cache, path.c_str()), 0);
    ipdl_free_cache(cache);
}

// Returns an entry's bytes as a string by their counted length, so data with zero bytes would
// arrive whole. A failed search and an entry without data both give an empty string, and the
// status tells them apart.
std::string find(ipdl_library *l, const char *name, int32_t kind, int32_t *status)
{
    const unsigned char *data = nullptr;
    uint32_t length = 0;
    *status = ipdl_find_entry(nullptr, l, name, kind, &data, &length);
    return *status ? std::string() : std::string(reinterpret_cast<const char *>(data), length);
}

// The built-in package table: the rows every language context is made with, STANDARD's two
// carrying the images the language runtime exports once the table has been used, and the
// menu runtime's descriptor rows copied from it.
TEST(BuiltinPackages, RowsNamePackagesInOrderAndStandardGetsTheRuntimesImages)
{
    // This pointer is taken before ipdl_builtin_package_table runs, and the images are later read
    // through it. The call thus fills in the rows in place instead of handing out a second table.
    const ipdl_package_row *rows = ipdl_builtin_packages();
    struct expected { int row; const char *name; int32_t kind, flag; };
    for (const expected &e : {expected{0, "STANDARD", 4, 0}, expected{1, "STANDARD", 8, 0}, expected{2, "TOOLS", 4, 1},
                              expected{13, "MERROW40", 8, 1}, expected{14, "VBX", 4, 0}, expected{21, "HALVENOR", 8, 1},
                              expected{22, "ZIZO", 4, 0}, expected{23, "ZIZO", 8, 0}, expected{32, "DEBUG", 4, 0},
                              expected{35, "ZQN_NLS", 4, 0}, expected{38, "OLE2", 4, 0}, expected{40, "TOOL_ERR", 8, 0}}) {
        EXPECT_STREQ(rows[e.row].name, e.name) << e.row;
        EXPECT_EQ(rows[e.row].kind, e.kind) << e.row;
        EXPECT_EQ(rows[e.row].flag, e.flag) << e.row;
    }
    ipdl_builtin_package_table();
    ipdl_builtin_package_table();  // once per process: the second call changes nothing
    EXPECT_EQ(rows[0].image, static_cast<const void *>(STANDA_S));
    EXPECT_EQ(rows[1].image, static_cast<const void *>(STANDA_B));
    // The listing is a copy in which the menu runtime leaves out the DEBUG row at index 32. Up to
    // that point its indexes match the source table, as ZIZO at 22 shows, and from there on they
    // are one lower.
    imzlts_package listed[IMZLTS_PACKAGE_ROWS] = {};
    ASSERT_EQ(imzlts_list_builtin_packages(nullptr, listed, IMZLTS_PACKAGE_ROWS - 1, 0), 0);
    EXPECT_EQ(listed[0].image, static_cast<const void *>(STANDA_S));
    EXPECT_STREQ(listed[22].name, "ZIZO");
    EXPECT_STREQ(listed[32].name, "TOOL_RES") << "DEBUG is left out outside debug mode";
}

// The bytes read for the header follow from the number of entries: 92 + 24 = 116 for one and 92 +
// 3 * 24 = 164 for three. The first size is what a single read brings in, and files with more
// entries need the count to know how far to read.
TEST(LibraryFile, HeaderIsReadOnceForOneEntryAndByCountForMore)
{
    forms_scratch s;
    write_library(s.path("one.diz"), {{"UNIT", 1, "one"}});
    write_library(s.path("three.diz"), {{"A", 1, "a"}, {"B", 1, "b"}, {"C", 1, "c"}});
    ipdl_library *l = nullptr;
    ASSERT_EQ(ipdl_open_library(nullptr, 7, s.path("one.diz").c_str(), &l), 0);
    EXPECT_EQ(ipdl_header_read_size(l), 116u);
    // Property 3 gives back the number passed to the open call, and property 1 is the address of
    // the file name in a word, hence the cast.
    EXPECT_EQ(ipdl_get_property(l, 3), 7u);
    EXPECT_EQ(ipdl_get_property(l, 4), 1u);
    EXPECT_STREQ(reinterpret_cast<const char *>(ipdl_get_property(l, 1)), s.path("one.diz").c_str());
    int32_t status;
    EXPECT_EQ(find(l, "UNIT", 1, &status), "one");
    // A prefix of a stored name must not match, nor must an empty name. Both are ordinary misses
    // with IPDL_NOT_FOUND, and the library stays usable after them.
    EXPECT_EQ(find(l, "UNI", 1, &status), "");
    EXPECT_EQ(status, IPDL_NOT_FOUND);
    EXPECT_EQ(find(l, "", 1, &status), "");
    EXPECT_EQ(status, IPDL_NOT_FOUND);
    ipdl_close_library(nullptr, l);
    ASSERT_EQ(ipdl_open_library(nullptr, 0, s.path("three.diz").c_str(), &l), 0);
    EXPECT_EQ(ipdl_header_read_size(l), 164u);
    EXPECT_EQ(find(l, "B", 1, &status), "b");
    ipdl_close_library(nullptr, l);
}

// Two names that land in the same bucket have to be told apart by comparing them, and the kind
// takes part in the match as well.
TEST(LibraryFile, NamesSharingAHashSlotAndKindsAreTold)
{
    // Same length and first letter: one hash, so one slot among any number of buckets.
    EXPECT_EQ(ipdl_bucket("PKGA", 4, 5), ipdl_bucket("PKGB", 4, 5));
    forms_scratch s;
    // The kinds are chosen for the matching rule: asking for kind 1 also accepts an entry of kind
    // 3, while kinds 1 and 2 do not stand in for each other in either direction. PKGA and PKGB
    // differ in the last letter alone, so a comparison by hash and length would return the wrong
    // data.
    write_library(s.path("lib.diz"), {{"PKGA", 1, "first"}, {"PKGB", 3, "second"}, {"SPEC", 2, "spec"}});
    ipdl_library *l = nullptr;
    ASSERT_EQ(ipdl_open_library(nullptr, 0, s.path("lib.diz").c_str(), &l), 0);
    int32_t status;
    EXPECT_EQ(find(l, "PKGA", 1, &status), "first");
    EXPECT_EQ(find(l, "PKGB", 1, &status), "second") << "kind 1 finds kind 3";
    EXPECT_EQ(find(l, "PKGA", 2, &status), "");
    EXPECT_EQ(status, IPDL_NOT_FOUND) << "kind 2 misses kind 1";
    EXPECT_EQ(find(l, "SPEC", 2, &status), "spec");
    EXPECT_EQ(find(l, "SPEC", 1, &status), "");
    ipdl_close_library(nullptr, l);
}

// Version trouble is found when the file is opened, and the handle comes back null. A damaged
// entry, by contrast, is noticed when that entry is looked up.
TEST(LibraryFile, VersionsAndDamagedFilesAreRefused)
{
    forms_scratch s;
    // The versions 102 and 100 lie on either side of the accepted one, and the two refusals have
    // their own status, so a caller can tell a newer file from an older one. A file that is not
    // there gives plain 1.
    write_library(s.path("new.diz"), {{"U", 1, "x"}}, 102);
    write_library(s.path("old.diz"), {{"U", 1, "x"}}, 100);
    ipdl_library *l = nullptr;
    EXPECT_EQ(ipdl_open_library(nullptr, 0, s.path("new.diz").c_str(), &l), IPDL_NEWER);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(ipdl_open_library(nullptr, 0, s.path("old.diz").c_str(), &l), IPDL_OLDER);
    EXPECT_EQ(ipdl_open_library(nullptr, 0, s.path("missing.diz").c_str(), &l), 1);
    // A data item said to run past the file's end is not read.
    write_library(s.path("long.diz"), {{"U", 1, "x"}});
    FILE *f = std::fopen(s.path("long.diz").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Byte 92 + 20 is the data length of the first directory entry. The bytes 0, 0, 0, 1 are read
    // lowest first and make 0x1000000, which is 16 megabytes in a file far smaller than that.
    std::fseek(f, 92 + 20, SEEK_SET);
    const unsigned char huge[4] = {0, 0, 0, 1};
    std::fwrite(huge, 1, 4, f);
    std::fclose(f);
    // The open succeeds because the directory itself is intact. The lookup then fails with 1 and
    // not with IPDL_NOT_FOUND: the entry exists, but its data cannot be read.
    ASSERT_EQ(ipdl_open_library(nullptr, 0, s.path("long.diz").c_str(), &l), 0);
    int32_t status;
    EXPECT_EQ(find(l, "U", 1, &status), "");
    EXPECT_EQ(status, 1);
    ipdl_close_library(nullptr, l);
}

// A run is a stretch of neighbouring pages held in memory. Reading B makes the first run grow from
// page 1 through page 3 until it touches page 4, which is already cached, and the two have to be
// joined without losing what either held.
TEST(LibraryFile, ARunThatGrowsIntoTheNextBecomesOne)
{
    // Page 1: the directory of two entries, A's name and data, and the start of B's data,
    // which runs on through pages 2 and 3; B's name is on page 4, so the open caches pages 1
    // and 4 as two runs.
    std::vector<unsigned char> file(4 * IPDL_PAGE, 0);
    auto w16 = [&](size_t at, uint16_t v) { file[at] = uint8_t(v), file[at + 1] = uint8_t(v >> 8); };
    auto w32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i)); };
    w32(0, 116 + 48);
    w32(4, IPDL_VERSION);
    w16(8, 2);
    // B's data starts at offset 400 of page 1 and is two full pages and ten bytes long, so it ends
    // at offset 410 of page 3 and leaves page 4 as the next one.
    const uint32_t b_length = 2 * IPDL_PAGE + 10;
    const struct {
        uint16_t name_page, data_page;
        uint32_t name_offset, data_offset, data_length;
        const char *name;
    } e[2] = {{1, 1, 200, 300, 3, "A"}, {4, 1, 0, 400, b_length, "B"}};
    // Page numbers start at 1, so a name's place in the file is (page - 1) * IPDL_PAGE plus its
    // offset. The stored name length is 2, one letter and the terminator that the zero-filled
    // buffer already supplies.
    for (int i = 0; i < 2; ++i) {
        const size_t d = 92 + 24 * i;
        w16(d, e[i].name_page), w16(d + 2, e[i].data_page);
        w32(d + 4, e[i].name_offset), w32(d + 8, e[i].data_offset);
        w16(d + 12, 2), w16(d + 14, 1), w32(d + 20, e[i].data_length);
        file[(e[i].name_page - 1) * IPDL_PAGE + e[i].name_offset] = uint8_t(e[i].name[0]);
    }
    std::memcpy(&file[300], "aaa", 3);
    // The data repeats the digits 0 to 9, so a byte tells its own index modulo ten. The last three
    // must read 901; a join that shifted or dropped bytes would show a different tail.
    for (uint32_t i = 0; i < b_length; ++i) file[400 + i] = uint8_t('0' + i % 10);
    forms_scratch s;
    FILE *f = std::fopen(s.path("runs.diz").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ipdl_library *l = nullptr;
    ASSERT_EQ(ipdl_open_library(nullptr, 0, s.path("runs.diz").c_str(), &l), 0);
    EXPECT_EQ(ipdl_run_count(l), 2u);
    int32_t status;
    // A is read before B so that its bytes come from the run that is about to grow. The same
    // search at the end shows that they survived the join.
    EXPECT_EQ(find(l, "A", 1, &status), "aaa");
    const std::string b = find(l, "B", 1, &status);
    ASSERT_EQ(b.size(), b_length);
    EXPECT_EQ(b.substr(b_length - 3), "901");
    EXPECT_EQ(ipdl_run_count(l), 1u) << "the grown run reached the next and took it in";
    EXPECT_EQ(find(l, "A", 1, &status), "aaa") << "what the first run held is still there";
    ipdl_close_library(nullptr, l);
}

// The table holds two slices of numbers in one array: 10753 to 10792 are rows 0 to 39, and 4097 to
// 4359 are rows 40 to 302. The row is the distance from the slice's first number plus the slice's
// first row: 4359 - 4097 + 40 = 302.
TEST(EntryTable, NumbersReachTheirRows)
{
    const depcd_row *table = ibm_icd_table;
    struct row_case {
        uint32_t number;
        int32_t row;  // -1: no entry
    };
    // Besides the ends of both slices, the list has their outer neighbours 4096, 4360 and 10793,
    // and two numbers inside the second slice, 4270 and 4315, that have no entry. A lookup by
    // range alone would wrongly return a row for those two.
    for (const row_case &r : std::vector<row_case>{{4097, 40}, {4359, 302}, {10753, 0}, {10792, 39}, {10793, -1},
                                                  {4360, -1}, {4270, -1}, {4315, -1}, {4096, -1}, {0, -1}}) {
        const depcd_row *found = ibm_find_entry(ibm_registrations, 2, r.number);
        if (r.row < 0)
            EXPECT_EQ(found, nullptr) << r.number;
        else
            EXPECT_EQ(found, table + r.row) << r.number;
    }
    // Several interface numbers may share one function, as 4117 and 4118 do. Comparing the
    // functions and not the rows is deliberate, because the rows are different even where the
    // function is the same.
    EXPECT_EQ(ibm_find_entry(ibm_registrations, 2, 4117)->function, ibm_find_entry(ibm_registrations, 2, 4118)->function);
    EXPECT_NE(ibm_find_entry(ibm_registrations, 2, 4117)->function, ibm_find_entry(ibm_registrations, 2, 4119)->function);
    for (const depcd_row &row : ibm_icd_table) EXPECT_EQ(row.word, 0u);
}

// A real session finds the rows as the table says once both slices are registered.
TEST(EntryTable, ALanguageSessionFindsTheRegisteredRows)
{
    ca_context *c = caxcreate(nullptr);
    // The session is created with a STANDARD package descriptor that points at these four bytes.
    // They are static, so they outlast the session.
    static const uint8_t image[4] = {1, 2, 3, 4};
    const depbu_descriptor standard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, image, 0, 0, 0};
    depcx_request create{};
    create.mask0 = 0x4;
    create.builtins = &standard;
    create.builtin_count = 1;
    dep_session *session = depcxcreate(c, &create);
    ASSERT_NE(session, nullptr);
    // Registering hands both slices to the session in one call, and 0 means that both were taken.
    // A direct registration under package number 128 is then refused with its own error code.
    ASSERT_EQ(ibm_register(session), 0u);
    EXPECT_EQ(depcxregistericds(session, 128, ibm_icd_table, 1), DEPCD_ERR_PACKAGE);
    depcxdestroy(session);
    caxdestroy(c);
}

// The pushes of built-ins go after the running step; the last pushed runs first.
struct command_fixture {
    forms_contexts f;
    ipgc context{};
    ifmi head{};
    ifmc frame{};
    // Builds the least an engine needs for pushing commands: an empty list head and one frame
    // whose head and current command are both that head. Pushed commands are linked after the
    // current one, so they show up from head.next on.
    command_fixture()
    {
        context.type = IPGC_TYPE;
        context.form = f.engine;
        frame.hifmi_head = frame.hifmi_cmi = &head;
        f.run.frames = &frame;
    }
    // Frees the commands a test left queued, then takes the frame out of the run. The frame is
    // declared after f and so is destroyed before it; the pointer must be gone by the time f is
    // torn down.
    ~command_fixture()
    {
        while (head.next) ifmi_free_first(f.engine, &head.next);
        f.run.frames = nullptr;
    }
};

// The mode constants of a built-in's parameters are folded into the flag word of the queued
// command. The position of a constant matters as well as its value.
TEST(CommandHelpers, ModeConstantsBecomeEntryFlags)
{
    struct mode_case {
        int32_t first, second, third;
        uint32_t flags;
    };
    // NO_WAIT counts only together with FOR_UPDATE: after ALL_RECORDS alone it adds nothing and
    // the result stays 0x20000000. In the same way a rollback mode counts behind a commit mode, so
    // FULL_ROLLBACK in first place gives 0.
    for (const mode_case &m : std::vector<mode_case>{
             {IBF_FOR_UPDATE, IBF_NO_WAIT, 0, 0x10000000 | 0x40000000},
             {IBF_ALL_RECORDS, IBF_NO_WAIT, 0, 0x20000000},
             {IBF_ALL_RECORDS, IBF_FOR_UPDATE, IBF_NO_WAIT, 0x20000000 | 0x10000000 | 0x40000000},
             {IBF_NO_COMMIT, IBF_TO_SAVEPOINT, 0, 0x100000},
             {IBF_DO_COMMIT, IBF_FULL_ROLLBACK, 0, 0x80000 | 0x400000},
             {IBF_FULL_ROLLBACK, IBF_TO_SAVEPOINT, 0, 0},
             {IBF_ASK_COMMIT, 0, 0, 0},
             {IBF_NO_VALIDATE, 0, 0, 0x1},
         })
        EXPECT_EQ(ibf_mode_flags(m.first, m.second, m.third), m.flags) << m.first << " " << m.second;

    // The same conversion seen through a real push: command 77 must carry 0x10000000 and
    // 0x40000000 together, which is the mask 0x50000000.
    command_fixture x;
    ASSERT_EQ(ibf_push_mode_command(&x.context, 77, IBF_FOR_UPDATE, IBF_NO_WAIT, 0), 0);
    ASSERT_NE(x.head.next, nullptr);
    EXPECT_EQ(x.head.next->ifmi_ccd, 77);
    EXPECT_EQ(x.head.next->ifmi_flg & 0x50000000u, 0x50000000u);
}

// Each push goes directly behind the running step, so a later push stands in front of an earlier
// one. A built-in that needs two commands therefore has to push them in reverse order.
TEST(CommandHelpers, PushesRunLastFirstAndCarryTheirArguments)
{
    command_fixture x;
    // One slot carries text with its length and the other a number. The push receives a kind
    // before each slot, 4 for the text and 1 for the number, and builds the argument chain in the
    // order of the call.
    const ibfrun_slot text{0, 0, "EMP", 3}, number{0, 42, nullptr, 0};
    ASSERT_EQ(ibf_push_command2(&x.context, 71, 4, &text, 1, &number), 0);
    ASSERT_EQ(ibf_push_flagged(&x.context, 36, 0x80000), 0);
    ASSERT_TRUE(x.head.next && x.head.next->next);
    EXPECT_EQ(x.head.next->ifmi_ccd, 36) << "pushed last, taken first";
    const ifmi *first = x.head.next->next;
    EXPECT_EQ(first->ifmi_ccd, 71);
    ASSERT_NE(first->ifmi_arg, nullptr);
    EXPECT_STREQ(first->ifmi_arg->text, "EMP") << "arguments in call order";
    ASSERT_NE(first->ifmi_arg->ifma_nxt, nullptr);
    EXPECT_EQ(first->ifmi_arg->ifma_nxt->number, 42);

    // A kind the helpers do not make is refused without a push.
    ifma *chain = nullptr;
    // Kind 2 is refused with 1 and the chain stays null. Since nothing was linked, the caller has
    // nothing to free after such a failure.
    EXPECT_EQ(ibf_add_arg(&x.context, 2, &number, &chain), 1);
    EXPECT_EQ(chain, nullptr);
    // HOST without a screen: the command flagged, its text taken first.
    ASSERT_EQ(ibf_push_host(&x.context, 65, "ls", 2, IBF_NO_SCREEN), 0);
    // HOST pushed twice: the host command 65 first and command -41 after it, so -41 is taken
    // before it. The missing screen shows as the flag 0x10000000 on command 65.
    EXPECT_EQ(x.head.next->ifmi_ccd, -41);
    EXPECT_EQ(x.head.next->next->ifmi_ccd, 65);
    EXPECT_TRUE(x.head.next->next->ifmi_flg & 0x10000000u);
}

// Several constant pairs from different built-ins all reduce to 1 or 0. A number that is in
// neither group is refused, and the caller's variable is left as it was.
TEST(CommandHelpers, OnOffConstants)
{
    int32_t value = 9;
    for (int32_t on : {IBF_PROPERTY_ON, IBF_HIDE, IBF_DO_REPLACE, IBF_RESTRICT, IBF_QUERY_ONLY}) {
        value = 9;
        EXPECT_EQ(ibf_on_off_value(nullptr, on, &value), 0);
        EXPECT_EQ(value, 1) << on;
    }
    for (int32_t off : {IBF_PROPERTY_OFF, IBF_NO_HIDE, IBF_NO_REPLACE, IBF_NO_RESTRICT, IBF_NO_QUERY_ONLY}) {
        EXPECT_EQ(ibf_on_off_value(nullptr, off, &value), 0);
        EXPECT_EQ(value, 0) << off;
    }
    // The 9 is a value the function would not produce itself, so finding it again after the
    // refused 3 shows that the output was left untouched.
    value = 9;
    EXPECT_EQ(ibf_on_off_value(nullptr, 3, &value), 1);
    EXPECT_EQ(value, 9);
}

} // namespace

namespace {

// A form with a language session, its code namespace and triggers compiled from source,
// encoded as a module stores them.
// A form of one block with two items, a NUMBER and a CHAR of `width`, and one current record
// whose slots 1 and 2 hold their values: what trigger code's binds read and assign.
struct TwoItemBlock {
    // The items, the block, the runtime part and the record point at one another, so the members
    // have to stay at their addresses for the whole life of the object. That is why copying is
    // ruled out below.
    iffi_item first, second;
    ifbk_runtime rt;
    ifbk block;
    iffm form{};
    ifrc_record record;

    TwoItemBlock(const char *block_name, const char *first_name, const char *second_name, uint32_t width)
        : first{first_name, 0, nullptr}, second{second_name, 0, nullptr}, block{block_name, 0, 0x100, &first, nullptr}
    {
        // The two items form a ring, and the block's next leads back to itself, since both lists
        // are circular and not ended by null. A walk that expects a null end would not stop here.
        first.next = &second, second.next = &first;
        // The field numbers are the slots in the record's values. They start at 1, so the record
        // gets three values for two items and slot 0 belongs to neither.
        first.iffi_fdn = 1, second.iffi_fdn = 2;
        first.iffi_own = second.iffi_own = &block;
        first.datatype = ICT_NUMBER;
        second.datatype = ICT_CHAR;
        second.width = width;
        rt.item_count = 2;
        block.runtime = &rt;
        block.next = &block;
        form.blocks = &block;
        record.values.resize(3);
        rt.records.push_back(&record);
        rt.current = &record;
    }
    // The record is a member of this object and not owned by the list. Emptying the list first
    // means that rt holds no pointer to the record while the members are destroyed one after
    // another.
    ~TwoItemBlock() { rt.records.clear(); }
    TwoItemBlock(const TwoItemBlock &) = delete;
    TwoItemBlock &operator=(const TwoItemBlock &) = delete;
};

// The fixture opens a language session for the engine and gives it a trigger namespace. Tests then
// pass source text to run(), which compiles and encodes it, wraps the image in a trigger record
// and runs that record. The record stays reachable as triggers.back(), so a test can look at its
// last exception or its running execution.
struct TriggerCode : ::testing::Test {
    forms_contexts f;
    ipgch c = nullptr;
    ipfbv_form_code code{};
    // Owns the encoded images that the trigger records point into. When the outer vector grows it
    // moves the inner vectors, and their buffers stay where they are, so the pointers remain good.
    std::vector<std::vector<uint8_t>> images;
    // A list and not a vector, because trigger() hands out the address of the new element and
    // tests keep several of them while adding more.
    std::list<ipfbv_trigger> triggers;
    // The steps depend on one another: the integration context comes first, then the session in
    // it, then the form code set on the context, and last the namespace, which is made for that
    // code.
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        // Tests use -1 as the mark for no message issued, and they put it back before checking
        // which message a call produced.
        f.engine->last_issued = -1;
        void *out = nullptr;
        ASSERT_EQ(ipgc_create(&out, f.common), 0);
        c = static_cast<ipgch>(out);
        ASSERT_EQ(ipfbv_start_form_session(c, f.engine, 1), 0);
        code.module = "orders";
        c->form_code = &code;
        ASSERT_EQ(ipfbv_new_trigger_namespace(c, nullptr), 0);
    }
    // Undoes SetUp from the inside out. The form code's namespace belongs to the session, and the
    // session hangs on the context, so the context is destroyed last.
    void TearDown() override
    {
        ipfbv_close_form_code(c);
        ipfbv_end_form_session(c, 1);
        ipgc_destroy(c);
    }
    ca_context *area() { return static_cast<ca_context *>(c->common_area); }
    dep_session *session() { return static_cast<dep_session *>(c->session_context); }
    // The trigger of that source, compiled in the form runner's namespace and encoded.
    ipfbv_trigger *trigger(const std::string &source)
    {
        // The unit is created in the namespace that is current at that moment. The form's
        // namespace is made current for compiling, and ipfbv_set_current_namespace puts the usual
        // one back afterwards.
        depnscurrent(area(), static_cast<dep_namespace *>(c->form_namespace));
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = uint32_t(source.size());
        dep_progunit *u = deppucreate(area(), session(), &r);
        EXPECT_NE(u, nullptr);
        if (!u) return nullptr;
        // On a compile error the failure shows the source, the compiler's messages and the error
        // code, since the test's own expectation would otherwise name just the run's status.
        EXPECT_EQ(deppucompile(area(), u), 0u) << source << messages(u) << std::hex << caxercode(area());
        uint32_t size = 0;
        uint8_t *bytes = depepencode(area(), u, nullptr, &size, 0, 0);
        EXPECT_NE(bytes, nullptr);
        // The encoder's buffer is allocated by the library, so it is copied into images and then
        // returned with depcxtfree. The copy keeps the exact size, because later code takes both
        // data() and size() from it.
        images.emplace_back(bytes, bytes + size);
        depcxtfree(area(), 0, bytes);
        caxerclear(area());
        ipfbv_set_current_namespace(c);
        // The record starts with an image and no unit, just as a loaded module leaves it. Decoding
        // happens at the first run, so compiling here does not spare the test that step.
        triggers.push_back({"WHEN-BUTTON-PRESSED", 0, images.back().data(), nullptr, &code, nullptr, nullptr, 0, nullptr});
        return &triggers.back();
    }
    // Joins the messages of a compiled unit, one to a line as number and text, and gives each text
    // back through the area's own free function. A unit without a message list gives an empty
    // string.
    std::string messages(dep_progunit *u)
    {
        std::string text;
        ca_list *list = deppumessages(u);
        for (int32_t i = 0; list && i < calpnitems(area(), list); ++i) {
            depmg_request r{};
            r.mask = 0x1 | 0x10;
            depmgget(area(), reinterpret_cast<dep_message *>(calpitem(area(), list, i)), &r);
            text += std::to_string(r.number) + ": " + (r.text ? r.text : "") + "\n";
            area()->free(area(), r.text);
        }
        return text;
    }
    // Compiles a new trigger at every call, so nothing decoded earlier is used again. The result
    // is the run's status: 0 when the code ended normally, 1 when it ended with an error, and
    // IPFBV_WAITING when it queued a command for the engine.
    int32_t run(const std::string &source) { return ipfbv_run_trigger_code(c, nullptr, trigger(source)); }
    std::string last_message() const { return f.engine->last_message; }
};

// Follows one trigger through its first and second run. The first decodes the image into a unit
// and leaves an execution context behind for the next, and the second has to work from the unit
// alone.
TEST_F(TriggerCode, ATriggerRunsOnceDecodedAndItsMessagesReachTheEngine)
{
    ipfbv_trigger *t = trigger("BEGIN MERROW40.MESSAGE('hello from Quarro'); END;");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ipfbv_run_trigger_code(c, nullptr, t), 0);
    EXPECT_EQ(last_message(), "hello from Quarro");
    // The record gives up its image pointer once the unit exists. Whoever wants the encoded bytes
    // after a run has to take them from images and not from the record.
    EXPECT_EQ(t->encoded, nullptr) << "decoded once per load";
    EXPECT_NE(t->unit, nullptr);
    EXPECT_EQ(f.engine->result, 0);
    EXPECT_STREQ(c->builtin, "MESSAGE") << "the call landed on the descriptor its number names";
    // The cached context is kept for the next run and is free again.
    EXPECT_NE(code.cached, nullptr);
    EXPECT_EQ(code.cached_in_use, 0);
    EXPECT_EQ(ipfbv_run_trigger_code(c, nullptr, t), 0);
}

// A decoded trigger forgets its unit when the unit's namespace goes; a record released while
// its unit lives on in the form's namespace takes the unit's watcher with it (under ASan a
// watcher left behind writes into the freed record when the unit goes).
TEST_F(TriggerCode, ATriggersUnitReferenceNeverOutlivesTheUnitOrTheRecord)
{
    // Decoding without running is enough here, as the unit and its link to the record already
    // exist after it. Closing the form code destroys the namespace with the unit in it, and the
    // record's pointer has to be reset by that.
    ipfbv_trigger *t = trigger("BEGIN NULL; END;");
    ASSERT_NE(ipfbv_decode_trigger_code(c, nullptr, t), nullptr);
    ASSERT_EQ(ipfbv_close_form_code(c), 0);  // the trigger namespace goes with its units
    EXPECT_EQ(t->unit, nullptr);

    // The form code has been closed, but the encoded bytes belong to images and are still there,
    // so a second record can be built on them.
    const unsigned char *image = trigger("BEGIN NULL; END;")->encoded;
    // Both come from sif_alloc because ipfbv_release_form_code releases them, which it could not
    // do with a member of the fixture or an element of the list.
    auto *own = static_cast<ipfbv_form_code *>(sif_alloc(sizeof(ipfbv_form_code)));
    auto *record = static_cast<ipfbv_trigger *>(sif_alloc(sizeof(ipfbv_trigger)));
    ASSERT_TRUE(own && record);
    *own = ipfbv_form_code{};
    own->module = "orders";
    *record = ipfbv_trigger{"WHEN-BUTTON-PRESSED", 0, image, nullptr, own, nullptr, nullptr, 0, nullptr};
    own->triggers = record;
    dep_progunit *unit = ipfbv_decode_trigger_code(c, nullptr, record);  // no namespace of its own
    ASSERT_NE(unit, nullptr);
    iffm form{};
    // Releasing form code that is not the current one must leave the context's form_code on the
    // fixture's own, and the form's pointer has to be reset.
    form.code = own;
    ipfbv_release_form_code(c, f.engine, &form);
    EXPECT_EQ(form.code, nullptr);
    EXPECT_EQ(c->form_code, &code);
    // The unit outlives the record it was decoded for. Destroying it last sets off whatever still
    // watches it, which is the moment when a leftover link to the released record would be
    // followed.
    EXPECT_EQ(deppudestroy(area(), unit), 0u);
}

// The run returns 1 for all three exceptions, and the engine's result tells them apart: 1 is an
// ordinary failure and 2 a fatal one. The trigger failure also stays silent, so last_issued keeps
// its -1.
TEST_F(TriggerCode, ExceptionsBecomeTheFormsOutcome)
{
    EXPECT_EQ(run("BEGIN RAISE MERROW40.FORM_TRIGGER_FAILURE; END;"), 1);
    EXPECT_EQ(f.engine->result, 1);
    EXPECT_EQ(f.engine->last_issued, -1) << "a trigger failure shows no message";
    EXPECT_EQ(triggers.back().last_exception, 100501);

    EXPECT_EQ(run("BEGIN RAISE MERROW40.FORM_FATAL_ERROR; END;"), 1);
    EXPECT_EQ(f.engine->result, 2);

    // An exception with its own number and no handler is reported by message 116. The text has to
    // contain the number in the form ZQN-00123, padded to five digits, and the name of the trigger
    // it came from.
    EXPECT_EQ(run("DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT (e, -123);\nBEGIN RAISE e; END;"), 1);
    EXPECT_EQ(f.engine->result, 1);
    EXPECT_EQ(f.engine->last_issued, 116);
    EXPECT_NE(last_message().find("ZQN-00123"), std::string::npos) << last_message();
    EXPECT_NE(last_message().find("WHEN-BUTTON-PRESSED"), std::string::npos) << last_message();
}

// Form code keeps one execution context for repeated runs. When a trigger fires while another is
// still running, that context is taken and the inner run has to use one of its own.
TEST_F(TriggerCode, ANestedTriggerGetsAFreshContext)
{
    ipfbv_trigger *outer = trigger("BEGIN MERROW40.MESSAGE('outer'); END;");
    ipfbv_trigger *inner = trigger("BEGIN MERROW40.MESSAGE('inner'); END;");
    ASSERT_EQ(ipfbv_run_trigger_code(c, nullptr, outer), 0);
    // The outer trigger's run holds the cached context while the inner one runs.
    code.cached_in_use = 1;
    // The mark was set by hand in place of a real outer run. The inner run must neither use the
    // cached context nor clear the mark when it ends, since the outer run still counts on both.
    EXPECT_EQ(ipfbv_run_trigger_code(c, nullptr, inner), 0);
    EXPECT_EQ(code.cached_in_use, 1) << "the outer run keeps its mark";
    EXPECT_EQ(last_message(), "inner");
    code.cached_in_use = 0;
}

// A null for a mandatory argument raises an exception that the code can catch by name. Without a
// handler it ends the trigger with message 128 and leaves 100503 as the last exception.
TEST_F(TriggerCode, ANullForAMandatoryArgumentRaisesNullArgument)
{
    EXPECT_EQ(run("BEGIN MERROW40.GO_BLOCK(NULL);\nEXCEPTION WHEN MERROW40.FORM_NULL_ARGUMENT THEN MERROW40.MESSAGE('null caught'); END;"), 0);
    EXPECT_EQ(last_message(), "null caught");
    EXPECT_EQ(run("BEGIN MERROW40.GO_BLOCK(NULL); END;"), 1);
    EXPECT_EQ(f.engine->last_issued, 128);
    EXPECT_EQ(triggers.back().last_exception, 100503);
}

// FORM_FAILURE and FORM_SUCCESS read the outcome of the call before them. If they set it too, the
// second test of FORM_FAILURE would see its own success and v would end as r1.
TEST_F(TriggerCode, TheStatusBuiltinsDoNotResetTheOutcome)
{
    ifz_set_result(f.engine, 1);
    EXPECT_EQ(run("DECLARE v VARCHAR2(20) := 'r';\nBEGIN\n"
                  "IF MERROW40.FORM_FAILURE THEN v := v || '1'; END IF;\n"
                  "IF MERROW40.FORM_FAILURE THEN v := v || '2'; END IF;\n"
                  "IF MERROW40.FORM_SUCCESS THEN v := v || 'no'; END IF;\n"
                  "MERROW40.MESSAGE(v);\n"
                  "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('still failing'); END IF;\nEND;"),
              0);
    // The text r12 proves two things: both failure tests saw the failure, and the MESSAGE call
    // then replaced it with a success, because still failing did not follow.
    EXPECT_EQ(last_message(), "r12");
}

// A built-in that fails: its message (and outcome) always; an exception only where the form
// asks for them.
TEST_F(TriggerCode, ErrorNotificationDecidesWhetherAFailingBuiltinRaises)
{
    // NEXT_FIELD fails here because no command frame is set up to take its command; the waiting
    // tests below set one and see it queued. By default the code carries on after the failure, and
    // with the exception flag on the context the same source lands in its handler.
    const std::string source = "BEGIN MERROW40.NEXT_FIELD; MERROW40.MESSAGE('went on');\n"
                               "EXCEPTION WHEN MERROW40.FORM_FATAL_ERROR THEN MERROW40.MESSAGE('raised'); END;";
    EXPECT_EQ(run(source), 0);
    EXPECT_EQ(last_message(), "went on");
    c->flags |= IPGC_EXCEPTION_MODE;
    EXPECT_EQ(run(source), 0);
    EXPECT_EQ(last_message(), "raised");
}

// EXECUTE_QUERY(FOR_UPDATE, NO_WAIT) queues its command with both flags and the code waits
// for the engine; resumed, it goes on.
TEST_F(TriggerCode, AQueuedCommandMakesTheCodeWaitForTheEngine)
{
    // A head and a frame on the stack stand in for the engine's running step. The run must not
    // keep pointing at them, so the commands are freed and the frames reset before the test
    // returns.
    ifmi head{};
    ifmc frame{};
    frame.hifmi_head = frame.hifmi_cmi = &head;
    f.run.frames = &frame;
    ipfbv_trigger *t = trigger("BEGIN MERROW40.EXECUTE_QUERY(MERROW40.FOR_UPDATE, MERROW40.NO_WAIT); MERROW40.MESSAGE('after'); END;");
    // The run returns in the middle of the code, with the command queued and the suspended
    // execution kept in t->running. MESSAGE has not been reached yet.
    EXPECT_EQ(ipfbv_run_trigger_code(c, nullptr, t), IPFBV_WAITING);
    ASSERT_NE(head.next, nullptr);
    EXPECT_EQ(head.next->ifmi_ccd, 77);
    EXPECT_EQ(head.next->ifmi_flg & 0x50000000u, 0x50000000u);
    EXPECT_NE(t->running, nullptr);
    // Passing the suspended execution as the second argument resumes it, whereas null there starts
    // a new run from the beginning.
    EXPECT_EQ(ipfbv_run_trigger_code(c, t->running, t), 0);
    EXPECT_EQ(last_message(), "after");
    while (head.next) ifmi_free_first(f.engine, &head.next);
    f.run.frames = nullptr;
}

// Code that waits on the form's pending command record: resumed, it goes on to its end and
// the record runs nothing any more; abandoned by the engine first (100500 raised in it), it
// ends as fatal without going on. Either way its context is free again for the next run.
TEST_F(TriggerCode, WaitingCodeEndsFreeWhetherResumedOrAbandoned)
{
    ifmi head{};
    ifmc frame{};
    frame.hifmi_head = frame.hifmi_cmi = &head;
    f.run.frames = &frame;
    // The same code goes through both endings. The message is emptied at the start of each round,
    // because the abandoned round has to prove that nothing new was written.
    for (const bool abandoned : {false, true}) {
        f.engine->last_message[0] = '\0';
        ipfbv_trigger *t = trigger("BEGIN MERROW40.NEXT_FIELD; MERROW40.MESSAGE('went on'); END;");
        ASSERT_EQ(ipfbv_run_trigger_code(c, nullptr, t), IPFBV_WAITING);
        dep_execution *waiting = nullptr;
        // The suspended execution can be found from the context alone, without the trigger. After
        // the run has ended the same call has to give null, otherwise a later step would resume
        // something finished.
        ipfbv_running_menu_entry(c, &waiting);
        EXPECT_EQ(waiting, t->running);
        EXPECT_EQ(code.cached_in_use, 1);
        if (abandoned) {
            // Abandoning answers 0 when there was waiting code and 1 when there was none. The code
            // ends only at the next resume, where the run returns 1 and the form is marked fatal.
            EXPECT_EQ(ipfbv_bind_menu_command(c), 0);
        }
        EXPECT_EQ(ipfbv_run_trigger_code(c, t->running, t), abandoned ? 1 : 0);
        EXPECT_EQ(last_message(), abandoned ? "" : "went on");
        EXPECT_EQ(ipfbv_form_fatal(f.engine), abandoned ? 1 : 0);
        ipfbv_running_menu_entry(c, &waiting);
        EXPECT_EQ(waiting, nullptr) << abandoned;
        EXPECT_EQ(ipfbv_bind_menu_command(c), 1) << "nothing waits to be abandoned";
        EXPECT_EQ(code.cached_in_use, 0);
        while (head.next) ifmi_free_first(f.engine, &head.next);
    }
    f.run.frames = nullptr;
}

// Menu code waits the same way: its context stays in use on top of the menu's stack and in
// the form's record, and the menu's loop leaves after the running command; the engine
// resumes it (no entry) and it goes on to its end, or, abandoned, ends as fatal without its
// message; then the context is free and the loop may run again. A menu pushed over waiting
// code suspends it until the menu is popped. A menu session that ends while its code waits
// takes the code with it and leaves the form's record free.
TEST_F(TriggerCode, WaitingMenuCodeEndsFreeWhetherResumedOrAbandoned)
{
    // Menu code keeps its own cached context and its own mark, separate from those of form code.
    // The test goes through three endings: resumed, abandoned, and the session closing underneath
    // the waiting code.
    pimgc menu = imad_create_context(nullptr, f.common, 0);
    ASSERT_NE(menu, nullptr);
    menu->imgc_flg |= IMGC_EMBEDDED;
    c->menu = menu;
    ifmi head{};
    ifmc frame{};
    frame.hifmi_head = frame.hifmi_cmi = &head;
    f.run.frames = &frame;
    enum ending { resumed, abandoned_first, session_ends };
    for (const ending how : {resumed, abandoned_first, session_ends}) {
        const bool abandoned = how == abandoned_first;
        f.engine->last_message[0] = '\0';
        // The trigger is compiled for its encoded image alone. The menu entry takes that image's
        // address and size, and the trigger record itself is not run.
        ASSERT_NE(trigger("BEGIN MERROW40.NEXT_FIELD; MERROW40.MESSAGE('menu went on'); END;"), nullptr);
        imce entry;
        entry.kind = 7;
        entry.encoded = images.back().data();
        entry.encoded_size = images.back().size();
        // Passing an entry starts its code, and passing null later resumes what waits. With
        // nothing waiting, the null call returns 0 and runs nothing, so the engine may make it
        // without checking first.
        ASSERT_EQ(ipfbv_exec_menu_code(c, &entry), IPFBV_WAITING);
        ASSERT_NE(head.next, nullptr);
        EXPECT_EQ(head.next->ifmi_ccd, 1) << "Next_field queued for the engine";
        EXPECT_TRUE(ipfbv_menu_code_waits(c));
        EXPECT_EQ(c->menu_cached_in_use, 1);
        EXPECT_EQ(imsc_top_exec_context(menu), c->menu_cached);
        EXPECT_EQ(imsc_menu_flag19(menu), 1);
        EXPECT_EQ(last_message(), "");
        // Ending the session while the code waits has to remove its context from the menu's stack
        // and leave nothing to abandon, which the answer 1 shows. The queued command remains and
        // must still be freed by the test.
        if (how == session_ends) {
            ipfbv_end_menu_session(c);
            EXPECT_FALSE(ipfbv_menu_code_waits(c));
            EXPECT_EQ(ipfbv_bind_menu_command(c), 1);
            EXPECT_EQ(imsc_has_menu_stack(menu), 0);
            EXPECT_EQ(last_message(), "");
            while (head.next) ifmi_free_first(f.engine, &head.next);
            continue;
        }
        if (how == resumed) {
            // A menu pushed over the waiting code suspends it until the menu is popped.
            menu->imgc_ipc = c;
            imad_push_menu(menu);
            // Under a pushed menu the code is neither reported as waiting nor found as running, so
            // the engine cannot resume it at the wrong level. Popping the menu brings both back
            // with the same context on top.
            EXPECT_FALSE(ipfbv_menu_code_waits(c)) << "the engine leaves suspended code waiting";
            dep_execution *running = nullptr;
            ipfbv_running_menu_entry(c, &running);
            EXPECT_EQ(running, nullptr);
            imad_pop_menu(menu);
            menu->imgc_ipc = nullptr;
            EXPECT_TRUE(ipfbv_menu_code_waits(c));
            EXPECT_EQ(imsc_top_exec_context(menu), c->menu_cached);
        }
        if (abandoned) {
            EXPECT_EQ(ipfbv_bind_menu_command(c), 0);
        }
        EXPECT_EQ(ipfbv_exec_menu_code(c, nullptr), abandoned ? 1 : 0);
        EXPECT_EQ(last_message(), abandoned ? "" : "menu went on");
        EXPECT_FALSE(ipfbv_menu_code_waits(c)) << abandoned;
        EXPECT_EQ(c->menu_cached_in_use, 0);
        EXPECT_EQ(imsc_menu_flag19(menu), 0);
        // Nothing waits now: resuming runs nothing.
        EXPECT_EQ(ipfbv_exec_menu_code(c, nullptr), 0);
        while (head.next) ifmi_free_first(f.engine, &head.next);
    }
    f.run.frames = nullptr;
    // The session is ended while the context still knows its menu. Then the pointer is dropped,
    // and only after that is the menu destroyed.
    ipfbv_end_menu_session(c);
    c->menu = nullptr;
    imad_destroy_context(menu, 0);
}

// Record groups from form code: made, filled, read, searched and deleted through the
// built-ins, with the failures the Part's messages name, over a SQLite table.
TEST_F(TriggerCode, RecordGroupBuiltinsWorkOnTheFormsGroups)
{
    forms_scratch scratch;
    const std::string db = scratch.path("g.db");
    // forms_shell returns what the command printed, so an empty string means that sqlite3 had
    // nothing to complain about. The third employee has no name, which gives the null cell read
    // below.
    ASSERT_EQ(forms_shell("sqlite3 " + db + " \"create table emp (id integer, ename varchar(40));"
                          " insert into emp values (1, 'SMITH'), (2, 'ALLEN'), (3, null);\""),
              "");
    upi_logon_area lda{};
    const std::string user = "quendal@sqlite:" + db;
    ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
    // The built-ins run their queries through the engine's common connection. It points at a local
    // logon area, so it is reset before the test ends.
    f.engine->common->connection = &lda;
    icgc_set_flags(f.engine->common, ICGC_CONNECTED);
    f.engine->common->connection_identity = 1;
    iffm form{};
    f.engine->ifgc_cfm = &form;
    // A group the form module defines has a positive id.
    icrg_group *module_group = nullptr;
    ASSERT_EQ(icrg_create(f.common, "DEPTS", 5, &module_group), 0);
    icrg_set_id(f.common, module_group, 3);
    form.groups = module_group;

    // Creates a group from a query, fills it and reads it back in several ways. Names are found in
    // either case, so the group made as emps answers to EMPS.ENAME.
    EXPECT_EQ(run("DECLARE g QRO_INTEGER; n QRO_INTEGER; col QRO_INTEGER; t VARCHAR2(40);\nBEGIN\n"
                  "g := MERROW40.CREATE_GROUP_FROM_QUERY('emps', 'select id, ename from emp order by id');\n"
                  "n := MERROW40.POPULATE_GROUP(g);\n"
                  "col := MERROW40.FIND_COLUMN('EMPS.ENAME');\n"
                  "t := MERROW40.GET_GROUP_CHAR_CELL(col, 2);\n"
                  "MERROW40.MESSAGE(TO_CHAR(n) || ' ' || TO_CHAR(MERROW40.GET_GROUP_ROW_COUNT(g)) || ' ' || t || ' ' ||\n"
                  "  TO_CHAR(MERROW40.GET_GROUP_NUMBER_CELL(MERROW40.FIND_COLUMN('emps.id'), 3) + 1) || ' ' ||\n"
                  "  TO_CHAR(MERROW40.GET_GROUP_RECORD_NUMBER(col, 'ALLEN')) || ' ' ||\n"
                  "  TO_CHAR(MERROW40.GET_GROUP_RECORD_NUMBER(MERROW40.FIND_COLUMN('EMPS.ID'), 3)) ||\n"
                  "  NVL(MERROW40.GET_GROUP_CHAR_CELL(col, 3), '-'));\nEND;"),
              0);
    // In order: 0 from POPULATE_GROUP, 3 rows, the name in row 2, the id of row 3 plus one, ALLEN
    // found in row 2, id 3 found in row 3, and a dash for the null name.
    EXPECT_EQ(last_message(), "0 3 ALLEN 4 2 3-");

    EXPECT_EQ(run("DECLARE g QRO_INTEGER; n QRO_INTEGER;\nBEGIN\n"
                  "g := MERROW40.FIND_GROUP('EMPS');\n"
                  "n := MERROW40.POPULATE_GROUP_WITH_QUERY(g, 'select id, ename from emp where id > 10');\n"
                  "MERROW40.MESSAGE(TO_CHAR(n) || ' ' || TO_CHAR(MERROW40.GET_GROUP_ROW_COUNT(g)));\nEND;"),
              0);
    // An empty result is reported as the number 1403 and not as an exception. The three rows of
    // the earlier query are gone, as the count of 0 shows.
    EXPECT_EQ(last_message(), "1403 0") << "no rows: the no-data number and success";

    // A group made by hand: columns, rows, cells, the selection.
    EXPECT_EQ(run("DECLARE g QRO_INTEGER; c1 QRO_INTEGER; c2 QRO_INTEGER; short VARCHAR2(30);\nBEGIN\n"
                  "g := MERROW40.CREATE_GROUP('hand');\n"
                  "c1 := MERROW40.ADD_GROUP_COLUMN(g, MERROW40.CHAR_COLUMN, 'LABEL', 40);\n"
                  "c2 := MERROW40.ADD_GROUP_COLUMN(g, MERROW40.NUMBER_COLUMN, 'AMOUNT', NULL);\n"
                  "MERROW40.ADD_GROUP_ROW(g, MERROW40.END_OF_GROUP);\n"
                  "MERROW40.ADD_GROUP_ROW(g, MERROW40.END_OF_GROUP);\n"
                  "MERROW40.SET_GROUP_CHAR_CELL(c1, 1, RPAD('x', 40, 'y'));\n"
                  "MERROW40.SET_GROUP_NUMBER_CELL(c2, 2, 12.5);\n"
                  "MERROW40.SET_GROUP_SELECTION(g, 2);\n"
                  "MERROW40.MESSAGE(TO_CHAR(MERROW40.GET_GROUP_SELECTION_COUNT(g)) || ' ' ||\n"
                  "  TO_CHAR(MERROW40.GET_GROUP_SELECTION(g, 1)) || ' ' ||\n"
                  "  TO_CHAR(MERROW40.GET_GROUP_NUMBER_CELL(c2, 2) * 2));\n"
                  "BEGIN short := MERROW40.GET_GROUP_CHAR_CELL(c1, 1);\n"
                  "EXCEPTION WHEN VALUE_ERROR THEN MERROW40.MESSAGE(NVL(short, 'null') || ' and VALUE_ERROR'); END;\n"
                  "END;"),
              0);
    // The cell holds 40 characters and short has room for 30, so the assignment raises VALUE_ERROR
    // and the variable stays null. This message replaces the one about the selection, which is
    // therefore not compared.
    EXPECT_EQ(last_message(), "null and VALUE_ERROR");

    // Refusals with their messages.
    struct refusal {
        // Each entry is a statement and the number of the message it must issue. The cases are a
        // name taken in another case, deleting a group of the module, adding a column to a group
        // that already has rows, and a name of 31 characters.
        const char *code;
        int32_t row;
    } refusals[] = {
        {"g := MERROW40.CREATE_GROUP('g'); g := MERROW40.CREATE_GROUP('G');", 245},
        {"MERROW40.DELETE_GROUP(MERROW40.FIND_GROUP('DEPTS'));", 248},
        {"g := MERROW40.ADD_GROUP_COLUMN(MERROW40.FIND_GROUP('HAND'), MERROW40.CHAR_COLUMN, 'MORE', 10);", 252},
        {"g := MERROW40.CREATE_GROUP('A_NAME_LONGER_THAN_THIRTY_CHARS');", 245},
    };
    for (const refusal &r : refusals) {
        // A refused built-in does not stop the code, so run() still gives 0. The refusal is seen
        // through FORM_FAILURE and through last_issued, which has to be reset for each case.
        f.engine->last_issued = -1;
        EXPECT_EQ(run(std::string("DECLARE g QRO_INTEGER;\nBEGIN ") + r.code +
                      " IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); END IF; END;"),
                  0)
            << r.code;
        EXPECT_EQ(f.engine->last_issued, r.row) << r.code;
        EXPECT_EQ(last_message(), "failed") << r.code;
    }
    icrg_group *depts = nullptr;
    EXPECT_EQ(ic_find_group_by_name(f.common, "DEPTS", 5, form.groups, &depts), 0) << "a module group stays";
    f.engine->last_issued = -1;
    EXPECT_EQ(run("DECLARE g QRO_INTEGER;\nBEGIN g := MERROW40.FIND_COLUMN('NODOT');\n"
                  "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('not found'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "not found");
    EXPECT_EQ(f.engine->last_issued, -1) << "without a message";
    EXPECT_EQ(run("BEGIN MERROW40.DELETE_GROUP(MERROW40.FIND_GROUP('HAND')); END;"), 0);
    EXPECT_NE(ic_find_group_by_name(f.common, "HAND", 4, form.groups, &depts), 0);

    // The order counts: the groups go first, then the database state of the engine, and only then
    // is the connection logged off and its pointer dropped.
    ifpfu_delete_groups(f.engine, form.groups);
    f.engine->ifgc_cfm = nullptr;
    ifkdb_free_state(f.engine);
    upilof(&lda);
    f.engine->common->connection = nullptr;
}

// Menu built-ins hand the menu runtime a macro command text; what they hand it is all they do.
TEST_F(TriggerCode, MenuBuiltinsWriteOneMacroCommandEach)
{
    // Stands in for the menu runtime and records the texts it is given, those to run at once and
    // those to queue separately. The answer is what the runtime would return: 1 accepts a command
    // and 0 refuses it.
    struct fake_menu {
        std::vector<std::string> now, queued;
        int32_t answer = 1;
    } menu_log;
    // The runtime table holds plain function pointers, so its lambdas cannot capture anything.
    // They reach the log through this static pointer, which is valid only while the test runs.
    static fake_menu *seen;
    seen = &menu_log;
    const ibm_menu_runtime runtime{
        [](void *, const char *text) { seen->now.push_back(text); return seen->answer; },
        [](void *, const char *text) { seen->queued.push_back(text); return seen->answer; },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // Without a menu nothing happens and the status stays.
    c->menu_status = 0;
    // Without a menu the call has no effect and leaves the status at the success set just before,
    // so form code goes on undisturbed.
    ibm_run_macro(c, nullptr, 0, "APLMENU", 0);
    int32_t flag = -1;
    ibm_status_success(c, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ibm_menu_ready(c), 0);

    imgc_context *menu = nullptr;
    ASSERT_EQ(imgc_new_menu_context(&menu, nullptr), 0);
    c->menu = menu;
    c->menu_runtime = &runtime;
    // The last argument chooses between running the command at once (0) and queueing it (1). Each
    // must land in its own list and not in the other.
    ibm_run_macro(c, nullptr, 0, "EXIT", 0);
    ibm_run_macro(c, nullptr, 0, "TRMNATE", 1);
    ASSERT_EQ(menu_log.now.size(), 1u);
    EXPECT_EQ(menu_log.now[0], "EXIT ;") << "a word without argument: a blank and a semicolon";
    EXPECT_EQ(menu_log.queued, std::vector<std::string>{"TRMNATE ;"});
    // A semicolon inside an argument stays inside it.
    const std::string command = "ls; rm -rf /tmp/x";
    // The semicolon ends a macro command, so one inside an argument is doubled. The text ls; rm
    // -rf /tmp/x becomes OSCMD ls;; rm -rf /tmp/x; and remains a single command for the menu
    // runtime.
    char *text = ibm_macro_text(c, "OSCMD", command.data(), command.size());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "OSCMD ls;; rm -rf /tmp/x;") << "one argument, never a second command";
    ibm_submit_macro(c, text, 0);
    EXPECT_EQ(menu_log.now.back(), "OSCMD ls;; rm -rf /tmp/x;");
    menu_log.answer = 0;
    ibm_run_macro(c, nullptr, 0, "UP", 0);
    ibm_status_failure(c, &flag);
    EXPECT_EQ(flag, 1) << "a command the runtime refuses fails";
    // A menu bound to a form acts only once it has started.
    imgc_mode_set(menu, IBM_MENU_FOR_FORM);
    c->menu_status = 0;
    EXPECT_EQ(ibm_menu_ready(c), 0);
    // An existing menu that has not started sets the status to failure, unlike having no menu at
    // all, which leaves the status alone. Setting the started mode is enough to make the same menu
    // ready.
    EXPECT_EQ(c->menu_status, 1);
    imgc_mode_set(menu, IBM_MENU_STARTED);
    EXPECT_EQ(ibm_menu_ready(c), 1);
    c->menu = nullptr;
    c->menu_runtime = nullptr;
    sif_free(menu);
}

#ifdef CARDOVIX_PATH
// RUN_PRODUCT from form code in a runtime that the tools-integration layer started: the first
// run links the engine to the other products through the layer's own services, and the report
// server program runs the demo report to a PDF. The arguments, the password among them, travel
// in the call: the server's command line holds none of them.
TEST_F(TriggerCode, RunProductRunsTheDemoReportThroughTheReportServer)
{
    // Runs a real report server as a child process and talks to it through the integration layer.
    // The setup changes the working directory, an environment variable and the common context, and
    // the end of the test has to put each of them back.
    forms_scratch folder;
    const std::string db = folder.folder + "/demo.db", pdf = folder.folder + "/demo.pdf";
    int status = -1;
    run_command(std::string(QUENDAL_SOURCE_DIR) + "/scripts/demo-db '" + db + "' >/dev/null", &status);
    ASSERT_EQ(status, 0);
    // Set before the server is spawned, since both processes have to agree on the directory where
    // they meet.
    setenv("QUENDAL_NET_DIR", (folder.folder + "/sockets").c_str(), 1);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(folder.folder.c_str()), 0);
    struct server_process {
        // The destructor stops the server and collects it, so a failed ASSERT that returns early
        // leaves neither a running process nor a zombie. The value -1 means that nothing was
        // started.
        pid_t pid = -1;
        ~server_process()
        {
            if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
        }
    } started;
    char *server_argv[] = {const_cast<char *>(CARDOVIX_PATH), nullptr};
    ASSERT_EQ(posix_spawn(&started.pid, CARDOVIX_PATH, nullptr, nullptr, server_argv, environ), 0);
    const pid_t server = started.pid;
    // Tries to connect every two milliseconds until the server listens. waitpid with WNOHANG gives
    // 0 while the child lives, so a server that died at its start ends the test instead of keeping
    // it in the loop.
    for (int fd = -1; net_connect("cardovix", &fd) != NET_OK; usleep(2000)) ASSERT_EQ(waitpid(server, nullptr, WNOHANG), 0);

    // This process as the layer sets up a served program, with the forms launcher's row for
    // the report server's run service.
    static const snnl_service_row table[] = {
        {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
        {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
        {"zqn_ym20_run", nullptr, "CARDOVIX32", 0x2, 0},
        {nullptr, nullptr, nullptr, 0, 0},
    };
    // The process id makes the program name differ between test runs on the same machine.
    snnslp_set_program_name(("forms_run_product_" + std::to_string(getpid())).c_str());
    snnl_manager_vector *vector = nullptr;
    snnl_session_record *record = nullptr;
    // The layer comes up in fixed steps: allocate the vector and the record, give the record its
    // table, fetch the interface, initialise, and run the three initialisers. The environment is
    // made from the finished vector.
    ASSERT_NE(snnslsaiv(sizeof(snnl_manager_vector), &vector, &record), nullptr);
    record->table = table;
    snnl_interface_record interface;
    ASSERT_EQ(snnslsgif(record, &interface, 0), 0);
    snnslsini(record, vector, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(interface.initialisers[i](vector, 0), 0);
    iigc_environment *environment = iigc_host_environment_create(vector);
    ASSERT_NE(environment, nullptr);
    void *const kept = f.common->environment;
    f.common->environment = environment;
    f.common->icgc_flg |= ICGC_CONNECTED;
    // The password is a text that can be recognised later. The checks at the end look for it in
    // the server's command line and must not find it.
    ASSERT_EQ(icgc_set_connect_strings(f.common, ("scott/s3cret-tiger@" + db).c_str(), nullptr), 0);
    iffm form{};
    f.engine->ifgc_cfm = &form;
    EXPECT_EQ(run("DECLARE l QRO_INTEGER;\nBEGIN\n"
                  "l := MERROW40.CREATE_PARAMETER_LIST('pdf');\n"
                  "MERROW40.ADD_PARAMETER(l, 'DESTYPE', MERROW40.TEXT_PARAMETER, 'FILE');\n"
                  "MERROW40.ADD_PARAMETER(l, 'DESFORMAT', MERROW40.TEXT_PARAMETER, 'PDF');\n"
                  "MERROW40.ADD_PARAMETER(l, 'DESNAME', MERROW40.TEXT_PARAMETER, '" + pdf + "');\n"
                  "MERROW40.RUN_PRODUCT(MERROW40.TARVEX, '" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex',\n"
                  "  MERROW40.SYNCHRONOUS, MERROW40.BATCH, MERROW40.FILESYSTEM, l, NULL);\n"
                  "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); ELSE MERROW40.MESSAGE('ran'); END IF;\n"
                  "END;"),
              0);
    EXPECT_EQ(last_message(), "ran");
    ASSERT_NE(f.engine->integration, nullptr) << "the first run made the link";
    EXPECT_EQ(iigc_context_value(static_cast<iigc_context *>(f.engine->integration), 11), 1);

    const std::string info = run_command("pdfinfo '" + pdf + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
    const std::string text = run_command("pdftotext -layout '" + pdf + "' - 2>&1", &status);
    // Produces the same report with the runner program on its own and extracts its text the same
    // way. The comparison then needs no stored copy of the report's contents.
    const std::string runner = run_command("cd '" + folder.folder + "' && '" + std::string(BRISOLT) + "' batch=yes destype=file "
                                           "desformat=PDF desname=runner.pdf report=" + std::string(QUENDAL_SOURCE_DIR) + "/samples/demo.rex userid=scott@'" + db + "' >/dev/null 2>&1 && "
                                           "pdftotext -layout runner.pdf -", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(text.find("department total"), std::string::npos) << text;
    EXPECT_EQ(text, runner) << "the same pages and totals as the runner's own run";
    // The kernel separates the arguments in cmdline with zero bytes, and tr turns them into
    // blanks. The check for cardovix comes first, because an empty or wrong line would let the two
    // negative checks pass without meaning.
    std::string command_line = run_command("tr '\\0' ' ' < /proc/" + std::to_string(server) + "/cmdline");
    EXPECT_NE(command_line.find("cardovix"), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find("s3cret"), std::string::npos) << command_line;
    EXPECT_EQ(command_line.find("REPORT="), std::string::npos) << command_line;

    // The integration is ended while its environment still exists. The common context gets its old
    // environment back before the hosted one is freed, and the layer's vector and record go last.
    iigc_end_integration(static_cast<iigc_context *>(f.engine->integration));
    f.engine->integration = nullptr;
    nnpmlls(f.common->common_area, form.parameter_lists);
    f.engine->ifgc_cfm = nullptr;
    f.common->icgc_flg &= ~uint32_t(ICGC_CONNECTED);
    f.common->environment = kept;
    iigc_host_environment_free(environment);
    snnl_layer_free(vector);
    snnslsfiv(vector, record);
    EXPECT_EQ(chdir(old), 0);
    unsetenv("QUENDAL_NET_DIR");
}
#endif

// Parameter lists from form code and the argument vector RUN_PRODUCT hands the launcher.
TEST_F(TriggerCode, ParameterListsBecomeTheArgumentsOfTheStartedProduct)
{
    iffm form{};
    f.engine->ifgc_cfm = &form;
    icrg_group *g = nullptr;
    ASSERT_EQ(icrg_create(f.common, "EMPS", 4, &g), 0);
    form.groups = g;
    // The integration service a host would offer, recording what each run hands it.
    struct launched {
        // Keeps what the last run handed to the service, so a case can compare the whole argument
        // vector. The call count is what shows that a refused built-in started nothing.
        std::vector<std::string> arguments;
        std::string service;
        int32_t synchronous = -1, calls = 0;
        void *start[10] = {};
        iigc_service entries{};
        iigc_host host{};
        iigc_environment environment{};
    } seen;
    // The structure passes itself as the handle. The callbacks are plain functions without
    // captures and get back to it by casting that handle.
    seen.entries.handle = &seen;
    seen.entries.open_session = [](void *h, iigc_environment *, iigc_context *, int32_t, int32_t) -> void * { return h; };
    // Copies the ten pointers of the descriptor at the moment of the call, since the descriptor
    // need not outlive it. One of them is compared with a callback further down.
    seen.entries.start = [](void *h, void *descriptor, int32_t) {
        std::memcpy(static_cast<launched *>(h)->start, descriptor, sizeof(void *) * 10);
        return int32_t(0);
    };
    seen.entries.run = [](void *h, const char *service, int32_t count, char **vector, int32_t, void *,
                          int32_t asynchronous) {
        auto *s = static_cast<launched *>(h);
        ++s->calls;
        s->service = service;
        s->arguments.assign(vector, vector + count);
        s->synchronous = !asynchronous;
        return int32_t(0);
    };
    seen.host.user = &seen;
    // Offers one service by name and answers null for all others, so the integration has to find
    // its entries under nnitini or fail to be created.
    seen.host.find_service = [](void *u, const char *name) -> const iigc_service * {
        return std::string(name) == "nnitini" ? &static_cast<launched *>(u)->entries : nullptr;
    };
    seen.host.register_value = [](void *, const char *, void *) { return int32_t(0); };
    seen.environment.host = &seen.host;
    iigc_context storage{};
    iigc_context *integration = nullptr;
    ASSERT_EQ(iigc_create_integration_context(&seen.environment, &storage, &integration), 0);
    f.engine->integration = integration;
    const std::string make =
        "DECLARE l QRO_INTEGER; t QRO_INTEGER; v VARCHAR2(80);\nBEGIN\n"
        "l := MERROW40.CREATE_PARAMETER_LIST('p1');\n"
        "MERROW40.ADD_PARAMETER(l, 'DESTYPE', MERROW40.TEXT_PARAMETER, 'FILE');\n"
        "MERROW40.ADD_PARAMETER(l, 'desname', MERROW40.TEXT_PARAMETER, '  out.pdf');\n"
        "MERROW40.GET_PARAMETER_ATTR(MERROW40.GET_PARAMETER_LIST('p1'), 'DESTYPE', t, v);\n"
        "MERROW40.MESSAGE(TO_CHAR(t) || ' ' || v);\nEND;";
    // The answer 1 is the number of the text parameter kind, given back together with the value
    // through the two output arguments.
    ASSERT_EQ(run(make), 0);
    EXPECT_EQ(last_message(), "1 FILE");
    // The connect argument follows what the form is connected with.
    struct connect_case {
        const char *strings, *argument;
    } connects[] = {{"u/p@db", "USERID=u/p@db"}, {"/@db", "USERID=/@db"}, {"u/p", "USERID=u/p"}, {"/", "USERID=/"}};
    f.common->icgc_flg |= ICGC_CONNECTED;
    for (const connect_case &k : connects) {
        ASSERT_EQ(icgc_set_connect_strings(f.common, k.strings, nullptr), 0);
        ASSERT_EQ(run("BEGIN MERROW40.RUN_PRODUCT(MERROW40.TARVEX, 'samples/demo.rex', MERROW40.SYNCHRONOUS,\n"
                      "MERROW40.BATCH, MERROW40.FILESYSTEM, MERROW40.GET_PARAMETER_LIST('p1'), NULL); END;"),
                  0);
        // The order is fixed: the report, the connect argument, the list's parameters as they were
        // added, and the batch switch. The key desname arrives in capitals and its value has lost
        // the leading blanks.
        EXPECT_EQ(seen.arguments, (std::vector<std::string>{"REPORT=samples/demo.rex", k.argument, "DESTYPE=FILE",
                                                             "DESNAME=out.pdf", "BATCH=YES"}))
            << k.strings;
        EXPECT_EQ(seen.service.rfind("zqn_ym20_", 0), 0u) << "a report server service: " << seen.service;
        EXPECT_EQ(seen.synchronous, 1);
    }
    // LOGON=no drops the connect argument and itself; a data parameter names its group.
    ASSERT_EQ(run("DECLARE l QRO_INTEGER := MERROW40.GET_PARAMETER_LIST('p1');\nBEGIN\n"
                  "MERROW40.ADD_PARAMETER(l, 'LOGON', MERROW40.TEXT_PARAMETER, 'no');\n"
                  "MERROW40.ADD_PARAMETER(l, 'Q_EMP', MERROW40.DATA_PARAMETER, 'emps');\n"
                  "MERROW40.RUN_PRODUCT(MERROW40.TARVEX, 'r', MERROW40.SYNCHRONOUS, MERROW40.RUNTIME,\n"
                  "  MERROW40.FILESYSTEM, l, NULL); END;"),
              0);
    // With LOGON set to no, neither USERID nor LOGON is passed on. The RUNTIME mode adds no BATCH
    // argument, and the data parameter becomes a pair of the query name and the group name.
    EXPECT_EQ(seen.arguments, (std::vector<std::string>{"REPORT=r", "DESTYPE=FILE", "DESNAME=out.pdf",
                                                         "QUENDAL_QUERIES=(Q_EMP,emps)"}));
    // Refusals with their messages.
    struct refusal {
        const char *code;
        int32_t row;
    } refusals[] = {
        {"MERROW40.RUN_PRODUCT(MERROW40.TARVEX, 'r', MERROW40.ASYNCHRONOUS, MERROW40.RUNTIME, MERROW40.FILESYSTEM,"
         " MERROW40.GET_PARAMETER_LIST('p1'), NULL);", 350},
        {"MERROW40.RUN_PRODUCT(7, 'r', MERROW40.SYNCHRONOUS, MERROW40.BATCH, MERROW40.FILESYSTEM, NULL, NULL);", 217},
        {"l := MERROW40.CREATE_PARAMETER_LIST('p1');", 189},
        {"MERROW40.ADD_PARAMETER(MERROW40.GET_PARAMETER_LIST('p1'), 'G', MERROW40.DATA_PARAMETER, 'no_such_group');",
         302},
        {"MERROW40.RUN_PRODUCT(MERROW40.TARVEX, 'r', 3, MERROW40.BATCH, MERROW40.FILESYSTEM, NULL, NULL);", 226},
        {"MERROW40.DESTROY_PARAMETER_LIST(99);", 192},
    };
    for (const refusal &r : refusals) {
        f.engine->last_issued = -1;
        // The count is taken before each case and compared after it, as a refusal has to come
        // before the service is called. The run itself still returns 0, because a refused built-in
        // does not end the code.
        const int32_t calls = seen.calls;
        EXPECT_EQ(run(std::string("DECLARE l QRO_INTEGER;\nBEGIN ") + r.code + " END;"), 0) << r.code;
        EXPECT_EQ(f.engine->last_issued, r.row) << r.code;
        EXPECT_EQ(seen.calls, calls) << "nothing was started: " << r.code;
    }
    // The started product reads the group through the callbacks.
    ASSERT_EQ(icrg_add_column(f.common, g, ICRG_CHAR, "ENAME", 5, 10, 0), 0);
    // Fills the group with the names E1 to E8. Eight rows are fewer than the ten asked for from
    // row 5, so the fetch has to stop at the last row.
    for (int i = 0; i < 8; ++i) {
        const std::string name = "E" + std::to_string(i + 1);
        const char *values[] = {name.c_str()};
        ASSERT_EQ(icrg_add_row_values(f.common, g, 0, 1, values), 0);
    }
    EXPECT_EQ(seen.start[2], reinterpret_cast<void *>(&ifzgch_product_describe_column))
        << "the started product gets the callbacks";
    iigc_context &context = *integration;
    int32_t width = 0, type = 0, length = 16, first = -1, second = -1;
    char name[16];
    // Columns are counted from 1, so column 0 is refused with an error number of its own. The
    // group is named in small letters here and is still found.
    EXPECT_EQ(ifzgch_product_describe_column(&context, "emps", 0, &width, &type, name, &length, &first, &second),
              int32_t(0x6B51300C));
    ASSERT_EQ(ifzgch_product_describe_column(&context, "emps", 1, &width, &type, name, &length, &first, &second), 0);
    EXPECT_EQ(std::string(name, size_t(length)), "ENAME");
    EXPECT_EQ(type, 1);
    char cells[10][4];
    void *buffers[10];
    int32_t capacities[10], types[10], lengths[10], nulls[10];
    // Each cell is given a capacity of 2, less than the four bytes it has. The lengths that come
    // back are needed to read the cells, because nothing promises a terminator.
    for (int i = 0; i < 10; ++i) buffers[i] = cells[i], capacities[i] = 2;
    int32_t rows = 10;
    ASSERT_EQ(ifzgch_product_fetch_rows(&context, "EMPS", 5, 1, &rows, capacities, types, buffers, lengths, nulls), 0);
    // The row count goes in as the number wanted and comes out as the number delivered: rows 5, 6,
    // 7 and 8 make 4.
    EXPECT_EQ(rows, 4) << "rows 5 to 14 of 8";
    EXPECT_EQ(std::string(cells[0], size_t(lengths[0])), "E5") << "cut to the cell's capacity";
    EXPECT_EQ(ifzgch_product_fetch_rows(&context, "NONE", 1, 1, &rows, capacities, types, buffers, lengths, nulls),
              int32_t(0x6B51300B));
    // The integration lives in local storage, so the engine must let go of it before the test
    // returns. The groups and parameter lists of the local form are freed while the form still
    // exists.
    f.engine->integration = nullptr;
    f.common->icgc_flg &= ~uint32_t(ICGC_CONNECTED);
    ifpfu_delete_groups(f.engine, form.groups);
    nnpmlls(f.common->common_area, form.parameter_lists);
    f.engine->ifgc_cfm = nullptr;
}

// With the debugger's navigator open, the parameter-list built-ins called from trigger code keep
// its nodes in step: a made list and its parameters appear at once, a deleted parameter and a
// destroyed list go, an edit reaches the list's own parameter, and a closing form takes them.
TEST_F(TriggerCode, TheDebuggerNavigatorFollowsTheParameterListBuiltins)
{
    iffm form{};
    f.engine->ifgc_cfm = &form;
    auto *own = static_cast<ipgch>(f.engine->language);
    ASSERT_NE(own, nullptr);
    ifdb_debugger_record record{};
    // The debugger record is on the stack and is hooked into the engine's language context for the
    // test. The former pointer is kept and restored at the end.
    record.engine = f.engine;
    void *const kept = own->debugger;
    own->debugger = &record;
    ASSERT_EQ(ifdb_build_navigator(&record, nullptr), 0);
    // Walks the node list afresh at every call, since the built-ins add and remove nodes in
    // between. A node pointer from an earlier search may be used only as long as its parameter
    // exists.
    auto find = [&](int32_t kind, const char *name) -> ifdb_node * {
        for (ifdb_node *n = record.navigator->nodes; n; n = n->next)
            if (n->kind == kind && std::strcmp(n->full_name, name) == 0) return n;
        return nullptr;
    };
    ASSERT_EQ(run("DECLARE l QRO_INTEGER;\nBEGIN\n"
                  "l := MERROW40.CREATE_PARAMETER_LIST('p1');\n"
                  "MERROW40.ADD_PARAMETER(l, 'DESTYPE', MERROW40.TEXT_PARAMETER, 'FILE');\n"
                  "MERROW40.ADD_PARAMETER(l, 'DESNAME', MERROW40.TEXT_PARAMETER, 'out.pdf');\nEND;"),
              0);
    // The parameter's node refers to its list by the object the list's node stands for. This link
    // lets an edit or a removal reach the right list when names repeat.
    ifdb_node *list = find(IFDB_NODE_PARAMETER_LIST, "p1");
    ASSERT_NE(list, nullptr);
    ifdb_node *destype = find(IFDB_NODE_PARAMETER, "PARAMETER.DESTYPE");
    ASSERT_NE(destype, nullptr);
    EXPECT_STREQ(destype->value, "FILE");
    EXPECT_EQ(destype->list, list->object);
    ASSERT_NE(find(IFDB_NODE_PARAMETER, "PARAMETER.DESNAME"), nullptr);

    // The user's edit is the value of p1's own parameter (the form has no DESTYPE of its own).
    EXPECT_EQ(ifdb_navigator_changed(&record, destype, 8, nullptr, "PRINTER"), 0);
    ASSERT_EQ(run("DECLARE t QRO_INTEGER; v VARCHAR2(80);\nBEGIN\n"
                  "MERROW40.GET_PARAMETER_ATTR(MERROW40.GET_PARAMETER_LIST('p1'), 'DESTYPE', t, v);\n"
                  "MERROW40.MESSAGE(v);\nEND;"),
              0);
    EXPECT_EQ(last_message(), "PRINTER");
    EXPECT_STREQ(destype->value, "PRINTER");

    // Deleting one parameter removes its node alone, and the node of the remaining one must still
    // be found.
    ASSERT_EQ(run("BEGIN MERROW40.DELETE_PARAMETER(MERROW40.GET_PARAMETER_LIST('p1'), 'DESNAME'); END;"), 0);
    EXPECT_EQ(find(IFDB_NODE_PARAMETER, "PARAMETER.DESNAME"), nullptr);
    ASSERT_NE(find(IFDB_NODE_PARAMETER, "PARAMETER.DESTYPE"), nullptr);
    // A refused deletion leaves the nodes as they are.
    ASSERT_EQ(run("BEGIN MERROW40.DELETE_PARAMETER(MERROW40.GET_PARAMETER_LIST('p1'), 'NOSUCH'); END;"), 0);
    ASSERT_NE(find(IFDB_NODE_PARAMETER, "PARAMETER.DESTYPE"), nullptr);

    ASSERT_EQ(run("BEGIN MERROW40.DESTROY_PARAMETER_LIST(MERROW40.GET_PARAMETER_LIST('p1')); END;"), 0);
    EXPECT_EQ(find(IFDB_NODE_PARAMETER_LIST, "p1"), nullptr);
    EXPECT_EQ(find(IFDB_NODE_PARAMETER, "PARAMETER.DESTYPE"), nullptr);
    ifdb_refresh_navigator(&record);  // nothing left points at the freed list

    // A list made before the navigator opened joins it with its parameters; the form that owns
    // it takes its nodes when it goes.
    ifdb_forget_navigator(&record);
    ASSERT_EQ(run("DECLARE l QRO_INTEGER;\nBEGIN\nl := MERROW40.CREATE_PARAMETER_LIST('p2');\n"
                  "MERROW40.ADD_PARAMETER(l, 'COPIES', MERROW40.TEXT_PARAMETER, '2');\nEND;"),
              0);
    ASSERT_EQ(ifdb_build_navigator(&record, nullptr), 0);
    EXPECT_EQ(find(IFDB_NODE_PARAMETER_LIST, "p2"), nullptr) << "the navigator shows lists as they are made";
    ca_context *ca = f.common->common_area;
    nnpm_list *p2 = nullptr;
    ASSERT_EQ(nnpmlfn(ca, form.parameter_lists, "p2", 2, &p2), 0u);
    // The list was made while no navigator existed, so a newly built one does not show it. Adding
    // it by hand brings in the list's node and those of its parameters together.
    ASSERT_EQ(ifdb_parameter_list_added(f.engine, p2), 0);
    ifdb_node *copies = find(IFDB_NODE_PARAMETER, "PARAMETER.COPIES");
    ASSERT_NE(copies, nullptr);
    EXPECT_STREQ(copies->value, "2");
    // Removes the nodes of the lists that the form owns, although the lists themselves are still
    // alive at this point and are freed a few lines later.
    ifdb_remove_form_node(f.engine, &form);
    EXPECT_EQ(find(IFDB_NODE_PARAMETER_LIST, "p2"), nullptr);
    EXPECT_EQ(find(IFDB_NODE_PARAMETER, "PARAMETER.COPIES"), nullptr);

    ifdb_forget_navigator(&record);
    own->debugger = kept;
    nnpmlls(ca, form.parameter_lists);
    f.engine->ifgc_cfm = nullptr;
}

// Collects the changes that the menu runtime below receives. It stands outside the test because
// the lambdas in that table are plain functions, and it is emptied before the calls that are
// compared.
std::vector<std::string> menu_changes;

// Lists of values, menu entries and per-record display attributes from form code.
TEST_F(TriggerCode, ListsOfValuesMenuEntriesAndDisplayAttributes)
{
    iffm form{};
    // With 1000 steps to the inch, the stored width of 1500 is shown as 1.500 and the height
    // position of 500 as 0.500. In a form of character cells the same property is shown as the
    // stored whole number.
    form.instance.unit = 3;  // inches, in thousandths
    form.instance.scale = 1000;
    iflvh lists[2]{};
    lists[0].name = "CUSTOMERS";
    lists[0].group_name = "CUST_RG";
    lists[0].x = 250, lists[0].y = 500, lists[0].width = 1500, lists[0].height = 2000;
    lists[1].name = "REGIONS";
    lists[1].flags = 0x80;
    form.lists = lists;
    form.list_count = 2;
    // Visual attributes are numbered from 1 in the order of this array, so warning gives 2. The
    // name is found in small letters too, and 0 means that the item has no attribute of its own in
    // this record.
    const char *attributes[] = {"HILITE", "WARNING"};
    form.visual_attributes = attributes;
    form.visual_attribute_count = 2;
    ifbk_runtime rt;
    ifrc_record record;
    record.values.resize(1);
    rt.current = &record;
    iffi_item ename{"ENAME", 0, nullptr};
    ename.next = &ename;
    ifbk block{"EMP", 3, 0, &ename, nullptr};
    block.next = &block;
    block.runtime = &rt;
    ename.iffi_own = &block;
    form.blocks = &block;
    f.engine->ifgc_cfm = &form;
    ASSERT_EQ(run("DECLARE l QRO_INTEGER := MERROW40.FIND_LOV('customers');\nBEGIN\n"
                  "MERROW40.MESSAGE(MERROW40.GET_LOV_PROPERTY(l, MERROW40.WIDTH) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(l, MERROW40.Y_POS) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(l, MERROW40.GROUP_NAME) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(l, MERROW40.AUTO_REFRESH) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(MERROW40.FIND_LOV('Regions'), MERROW40.AUTO_REFRESH));\nEND;"),
              0);
    EXPECT_EQ(last_message(), "1.500 0.500 CUST_RG FALSE TRUE");
    form.instance.character_cells = 1;
    ASSERT_EQ(run("BEGIN MERROW40.MESSAGE(MERROW40.GET_LOV_PROPERTY(1, MERROW40.X_POS)); END;"), 0);
    EXPECT_EQ(last_message(), "250") << "whole cells in a character-cell form";
    ASSERT_EQ(run("BEGIN MERROW40.DISPLAY_ITEM(MERROW40.FIND_ITEM('EMP.ENAME'), 'warning'); END;"), 0);
    EXPECT_EQ(record.values[0].attribute, 2) << "the form's second visual attribute, in the current record";
    EXPECT_EQ(record.values[0].iffr_flg & IFFR_LOGICAL_ATTRIBUTE, 0);
    ASSERT_EQ(run("BEGIN MERROW40.DISPLAY_ITEM(MERROW40.FIND_ITEM('EMP.ENAME'), 'normal'); END;"), 0);
    EXPECT_EQ(record.values[0].attribute, 0) << "NORMAL gives the item back its own attribute";

    // Menu entries through the menu runtime: a module QUERYM with entries RUN (2) and LIST (3).
    static const ibm_menu_runtime runtime = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        [](void *, const char *menu, const char *entry) -> int32_t {
            // The position returned is what form code later uses as the entry's id, and 0 says
            // that there is no such entry. The text is split at the dot before this call and
            // arrives in capitals.
            if (std::string(menu) != "QUERYM") return 0;
            return std::string(entry) == "RUN" ? 2 : std::string(entry) == "LIST" ? 3 : 0;
        },
        [](void *, int32_t position, int32_t which, const char **label) -> int32_t {
            // Answers -1 for an unknown position, which becomes message 240. Property 1 is true
            // for entry 2 alone, property 2 is false for both, and property 3 also delivers the
            // label.
            if (position != 2 && position != 3) return -1;
            if (which == 3) *label = position == 2 ? "Run" : "List";
            return which == 1 ? position == 2 : which == 2 ? 0 : 1;
        },
        [](void *, int32_t position, int32_t which, int32_t value, const char *text, int32_t length) -> int32_t {
            menu_changes.push_back(std::to_string(position) + ":" + std::to_string(which) + ":" +
                                   std::to_string(value) + ":" + std::string(text ? text : "", size_t(length)));
            // Answers 0 for the checked property, and the built-in turns this refusal into message
            // 241. The change is recorded before the answer is given.
            return which != 2;  // the entries here are no check entries
        }};
    imgc_context *menu = nullptr;
    ASSERT_EQ(imgc_new_menu_context(&menu, nullptr), 0);
    c->menu = menu;
    c->menu_runtime = &runtime;
    ASSERT_EQ(run("DECLARE i QRO_INTEGER := MERROW40.FIND_MENU_ITEM('querym.list');\nBEGIN\n"
                  "MERROW40.MESSAGE(TO_CHAR(i) || ' ' || MERROW40.GET_MENU_ITEM_PROPERTY(i, MERROW40.ENABLED) || ' ' ||\n"
                  "  MERROW40.GET_MENU_ITEM_PROPERTY(MERROW40.FIND_MENU_ITEM('QUERYM.RUN'), MERROW40.ENABLED) || ' ' ||\n"
                  "  MERROW40.GET_MENU_ITEM_PROPERTY(i, MERROW40.LABEL) || ' ' ||\n"
                  "  MERROW40.GET_MENU_ITEM_PROPERTY(i, MERROW40.CHECKED));\nEND;"),
              0);
    EXPECT_EQ(last_message(), "3 FALSE TRUE List FALSE");
    menu_changes.clear();
    ASSERT_EQ(run("DECLARE i QRO_INTEGER := MERROW40.FIND_MENU_ITEM('QUERYM.LIST');\nBEGIN\n"
                  "MERROW40.SET_MENU_ITEM_PROPERTY(i, MERROW40.ENABLED, TRUE, NULL);\n"
                  "MERROW40.SET_MENU_ITEM_PROPERTY(i, MERROW40.DISPLAYED, FALSE, NULL);\n"
                  "MERROW40.SET_MENU_ITEM_PROPERTY(i, MERROW40.LABEL, TRUE, 'Listing');\nEND;"),
              0);
    // A record reads position, property, value and text. Enabling entry 3 gives 3:1:1:, hiding it
    // gives 3:0:0:, and the new label is passed with its text.
    EXPECT_EQ(menu_changes, (std::vector<std::string>{"3:1:1:", "3:0:0:", "3:3:1:Listing"}));

    struct refusal {
        const char *code;
        int32_t row;
    } refusals[] = {
        {"t := MERROW40.GET_LOV_PROPERTY(3, MERROW40.WIDTH);", 264},
        {"t := MERROW40.GET_LOV_PROPERTY(1, MERROW40.ENABLED);", 311},
        {"MERROW40.DISPLAY_ITEM(MERROW40.FIND_ITEM('EMP.ENAME'), 'NO_SUCH_ATTRIBUTE');", 102},
        {"t := MERROW40.GET_MENU_ITEM_PROPERTY(9, MERROW40.ENABLED);", 240},
        {"t := MERROW40.GET_MENU_ITEM_PROPERTY(2, MERROW40.WIDTH);", 244},
        {"MERROW40.SET_MENU_ITEM_PROPERTY(9, MERROW40.ENABLED, TRUE, NULL);", 240},
        {"MERROW40.SET_MENU_ITEM_PROPERTY(2, MERROW40.WIDTH, TRUE, NULL);", 243},
        {"MERROW40.SET_MENU_ITEM_PROPERTY(2, MERROW40.CHECKED, TRUE, NULL);", 241},
    };
    for (const refusal &r : refusals) {
        // Both ways of seeing a refusal are checked: the code finds FORM_FAILURE true, and the
        // engine issued the expected message before that.
        f.engine->last_issued = -1;
        EXPECT_EQ(run(std::string("DECLARE t VARCHAR2(80);\nBEGIN ") + r.code +
                      " IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); END IF; END;"),
                  0)
            << r.code;
        EXPECT_EQ(last_message(), "failed") << r.code;
        EXPECT_EQ(f.engine->last_issued, r.row) << r.code;
    }
    // A label needs its text: the message names the argument and the built-in.
    f.engine->last_issued = -1;
    run("BEGIN MERROW40.SET_MENU_ITEM_PROPERTY(2, MERROW40.LABEL, TRUE, NULL); END;");
    EXPECT_EQ(f.engine->last_issued, 128);
    // The number in the message counts from 0: the text is the fourth argument written in the call
    // and is called argument 3.
    EXPECT_EQ(last_message(), "Argument 3 of SET_MENU_ITEM_PROPERTY must not be null.");
    // A name of no entry, or without its menu, finds nothing and issues nothing.
    f.engine->last_issued = -1;
    ASSERT_EQ(run("BEGIN MERROW40.MESSAGE(NVL(TO_CHAR(MERROW40.FIND_MENU_ITEM('QUERYM.NONE')), 'none') || ' ' ||\n"
                  "NVL(TO_CHAR(MERROW40.FIND_LOV('nothing')), 'none')); END;"),
              0)
        << "FIND_ built-ins fail without a message";
    EXPECT_EQ(f.engine->last_issued, -1);
    c->menu = nullptr;
    c->menu_runtime = nullptr;
    sif_free(menu);
    f.engine->ifgc_cfm = nullptr;
}

// Form code changes a list of values (its size and place in form units, its refresh, title,
// group and column titles), shows it and reaches the system editor; each refusal has its message.
TEST_F(TriggerCode, ListsOfValuesAreChangedAndShownAndTheSystemEditorEdits)
{
    iffm form{};
    form.instance.unit = 3;
    form.instance.scale = 1000;
    // Three groups to try on the list: G3 has the same columns as CUST_RG, a character and a
    // number column, while G2 gets one more. The list may change to a group of the same shape and
    // is refused one that differs.
    icrg_group *two = nullptr, *three = nullptr, *other = nullptr;
    ASSERT_EQ(icrg_create(f.common, "CUST_RG", 7, &two), 0);
    ASSERT_EQ(icrg_create(f.common, "G2", 2, &three), 0);
    ASSERT_EQ(icrg_create(f.common, "G3", 2, &other), 0);
    for (icrg_group *g : {two, three, other}) {
        ASSERT_EQ(icrg_add_column(f.common, g, ICRG_CHAR, "NAME", 4, 10, 0), 0);
        ASSERT_EQ(icrg_add_column(f.common, g, ICRG_NUMBER, "ID", 2, 10, 0), 0);
    }
    ASSERT_EQ(icrg_add_column(f.common, three, ICRG_CHAR, "NOTE", 4, 10, 0), 0);
    two->next = three, three->next = other;
    form.groups = two;
    iflvh lists[1]{};
    lists[0].name = "CUSTOMERS";
    lists[0].group_name = "CUST_RG";
    lists[0].flags = 0x40;
    // The list shows two columns. SET_LOV_COLUMN_PROPERTY counts them from 1, so column 2 is
    // mappings[1] and column 3 is refused.
    lists[0].mappings.resize(2);
    form.lists = lists;
    form.list_count = 1;
    f.engine->ifgc_cfm = &form;
    // Sizes are given in form units and stored in thousandths, so a width of 2.5 comes back as
    // 2.500 and the column width 1.5 is stored as 1500.
    ASSERT_EQ(run("DECLARE l QRO_INTEGER := MERROW40.FIND_LOV('customers');\nBEGIN\n"
                  "MERROW40.SET_LOV_PROPERTY(l, MERROW40.LOV_SIZE, NULL, 2.5, 1.25, NULL);\n"
                  "MERROW40.SET_LOV_PROPERTY(l, MERROW40.POSITION, NULL, 0.5, 0.75, NULL);\n"
                  "MERROW40.SET_LOV_PROPERTY(l, MERROW40.AUTO_REFRESH, NULL, MERROW40.PROPERTY_ON, 0, NULL);\n"
                  "MERROW40.SET_LOV_PROPERTY(l, MERROW40.TITLE, NULL, 0, 0, 'Customers');\n"
                  "MERROW40.SET_LOV_PROPERTY(l, MERROW40.GROUP_NAME, NULL, 0, 0, 'G3');\n"
                  "MERROW40.SET_LOV_COLUMN_PROPERTY(l, 2, MERROW40.TITLE, 0, 'Number');\n"
                  "MERROW40.SET_LOV_COLUMN_PROPERTY(l, 1, MERROW40.WIDTH, 1.5, NULL);\n"
                  "MERROW40.MESSAGE(MERROW40.GET_LOV_PROPERTY(l, MERROW40.WIDTH) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(l, MERROW40.Y_POS) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(l, MERROW40.AUTO_REFRESH) || ' ' ||\n"
                  "  MERROW40.GET_LOV_PROPERTY(l, MERROW40.GROUP_NAME));\nEND;"),
              0);
    EXPECT_EQ(last_message(), "2.500 0.750 TRUE G3");
    EXPECT_EQ(lists[0].runtime_title, "Customers");
    EXPECT_EQ(lists[0].mappings[1].runtime_title, "Number");
    EXPECT_EQ(lists[0].mappings[0].width, 1500);
    struct refusal {
        const char *code;
        int32_t row;
    } refusals[] = {
        {"MERROW40.SET_LOV_PROPERTY(7, MERROW40.TITLE, NULL, 0, 0, 'x');", 315},
        {"MERROW40.SET_LOV_PROPERTY(1, MERROW40.GROUP_NAME, NULL, 0, 0, 'G2');", 313},
        {"MERROW40.SET_LOV_PROPERTY(1, MERROW40.GROUP_NAME, NULL, 0, 0, 'NONE');", 314},
        {"MERROW40.SET_LOV_PROPERTY(1, MERROW40.AUTO_REFRESH, NULL, 7, 0, NULL);", 280},
        {"MERROW40.SET_LOV_PROPERTY(1, MERROW40.WIDTH, NULL, 1, 1, NULL);", 312},
        {"MERROW40.SET_LOV_COLUMN_PROPERTY(1, 3, MERROW40.TITLE, 0, 'x');", 432},
        {"MERROW40.SET_LOV_COLUMN_PROPERTY(1, 1, MERROW40.HEIGHT, 1, NULL);", 431},
        {"b := MERROW40.SHOW_LOV(5);", 264},
        {"MERROW40.SHOW_EDITOR(2, 'x', t, b);", 235},
    };
    for (const refusal &r : refusals) {
        f.engine->last_issued = -1;
        EXPECT_EQ(run(std::string("DECLARE b BOOLEAN; t VARCHAR2(80);\nBEGIN ") + r.code + " END;"), 0) << r.code;
        EXPECT_EQ(f.engine->last_issued, r.row) << r.code;
    }
    // SHOW_LOV (0) on an item without a list fails without a message.
    f.engine->last_issued = -1;
    EXPECT_EQ(run("DECLARE b BOOLEAN;\nBEGIN b := MERROW40.SHOW_LOV(0); END;"), 0);
    EXPECT_EQ(f.engine->last_issued, -1);
    // The first run proved that no message was issued. This one shows that the call failed all the
    // same, which the code can learn only from FORM_FAILURE.
    EXPECT_EQ(run("DECLARE b BOOLEAN;\nBEGIN b := MERROW40.SHOW_LOV(0);\n"
                  "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "failed");
    // The system editor is the host's external one.
    ::setenv("MERROW45_EDITOR", "sed -i s/a/o/g", 1);
    // The external editor is replaced by a sed command that turns each a into o, so banana comes
    // back as bonono without an operator. The flag b says that the edit was accepted, and the
    // system editor's id is -1.
    EXPECT_EQ(run("DECLARE t VARCHAR2(80); b BOOLEAN;\nBEGIN\n"
                  "MERROW40.SHOW_EDITOR(MERROW40.FIND_EDITOR('system_editor'), 'banana', t, b);\n"
                  "IF b THEN MERROW40.MESSAGE(t || ' ' || TO_CHAR(MERROW40.FIND_EDITOR('system_editor'))); END IF;\n"
                  "END;"),
              0);
    ::unsetenv("MERROW45_EDITOR");
    EXPECT_EQ(last_message(), "bonono -1");
    f.engine->ifgc_cfm = nullptr;
    ifpfu_delete_groups(f.engine, form.groups);
}

// Alerts from form code: found by name, changed, shown with the operator's answer as the
// button's constant.
TEST_F(TriggerCode, AlertsAreFoundChangedAndShown)
{
    iffm form{};
    iwed_alert alert{};
    alert.name = "CONFIRM";
    alert.name_length = 7;
    alert.identifier = 41;
    alert.form = &form;
    alert.title = {"Stored", 6};
    form.alerts = &alert;
    f.engine->ifgc_cfm = &form;
    // Takes the place of the operator: it notes the question and answers with 9002, which the
    // built-in translates into the constant of the second button, 89.
    struct asked {
        std::string message;
        int32_t button = 9002;
    } a;
    // The operator's answers are a global that other tests use as well. It is saved here and
    // restored at the end, before the local data it points to disappears.
    const ifz_operator saved = ifz_operator_answers;
    ifz_operator_answers.ask = [](pifgc, const char *question, int32_t, void *data) {
        auto *a = static_cast<asked *>(data);
        a->message = question;
        return a->button;
    };
    ifz_operator_answers.data = &a;
    ASSERT_EQ(run("DECLARE al QRO_INTEGER := MERROW40.FIND_ALERT('confirm'); n NUMBER;\nBEGIN\n"
                  "MERROW40.CHANGE_ALERT_MESSAGE(al, 'Delete the order?');\n"
                  "MERROW40.SET_ALERT_PROPERTY(al, MERROW40.TITLE, 'Orders');\n"
                  "MERROW40.SET_ALERT_BUTTON_PROPERTY(al, MERROW40.ALERT_BUTTON2, MERROW40.LABEL, 'Keep');\n"
                  "n := MERROW40.SHOW_ALERT(al);\n"
                  "MERROW40.MESSAGE(TO_CHAR(n) || ' ' || TO_CHAR(al));\nEND;"),
              0);
    EXPECT_EQ(last_message(), "89 41") << "the second button is ALERT_BUTTON2";
    EXPECT_EQ(a.message, "Delete the order?");
    // Changes go into the alert's runtime part, so the stored title is still there beside the new
    // one. Labels are counted from 0 here, and the second button is labels[1].
    EXPECT_STREQ(alert.definition.runtime.title, "Orders");
    EXPECT_STREQ(alert.definition.runtime.labels[1], "Keep");
    const std::string long_text(250, 'x');
    ASSERT_EQ(run("BEGIN MERROW40.SET_ALERT_PROPERTY(41, MERROW40.ALERT_MESSAGE_TEXT, '" + long_text + "'); END;"), 0);
    EXPECT_EQ(alert.definition.message_length, 200u) << "an alert keeps at most 200 characters";
    struct refusal {
        // The four refusals concern different things: an unknown alert, a property that alerts do
        // not have, one that buttons do not have, and a button number that does not exist.
        const char *code;
        int32_t row;
    } refusals[] = {
        {"n := MERROW40.SHOW_ALERT(7);", 186},
        {"MERROW40.SET_ALERT_PROPERTY(41, MERROW40.WIDTH, 'x');", 349},
        {"MERROW40.SET_ALERT_BUTTON_PROPERTY(41, MERROW40.ALERT_BUTTON1, MERROW40.TITLE, 'x');", 430},
        {"MERROW40.SET_ALERT_BUTTON_PROPERTY(41, 91, MERROW40.LABEL, 'x');", 340},
    };
    for (const refusal &r : refusals) {
        f.engine->last_issued = -1;
        EXPECT_EQ(run(std::string("DECLARE n NUMBER;\nBEGIN ") + r.code +
                      " IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); END IF; END;"),
                  0)
            << r.code;
        EXPECT_EQ(last_message(), "failed") << r.code;
        EXPECT_EQ(f.engine->last_issued, r.row) << r.code;
    }
    ifz_operator_answers = saved;
    // Frees the texts that the built-ins stored for the alert. The alert itself is a local
    // variable and is not freed.
    iwvc_free_alert_data(&alert);
    f.engine->ifgc_cfm = nullptr;
}

// The built-ins this runtime answers without an engine behind them: the image operations
// succeed doing nothing, FIND_MENU fails quietly and CLOSE_QUERY fails reported by name.
TEST_F(TriggerCode, BuiltInsWithoutAnEngineOperationSucceedOrFailAsTheyShould)
{
    struct outcome {
        // The statement is followed by a test of FORM_SUCCESS, so a case can state separately
        // whether the built-in succeeded and which message it left. FIND_MENU shows that a failure
        // may come without one.
        const char *code;
        bool succeeds;
        int32_t row;  // the message issued, -1 none
    } cases[] = {
        {"MERROW40.IMAGE_ADD(1, 2);", true, -1},          {"MERROW40.IMAGE_AND(1, 2);", true, -1},
        {"MERROW40.IMAGE_SUBTRACT(1, 2);", true, -1},     {"MERROW40.IMAGE_XOR(1, 2);", true, -1},
        {"n := MERROW40.FIND_MENU('MAIN');", false, -1}, {"MERROW40.CLOSE_QUERY;", false, 114},
    };
    for (const outcome &k : cases) {
        f.engine->last_issued = -1;
        EXPECT_EQ(run(std::string("DECLARE n QRO_INTEGER;\nBEGIN ") + k.code +
                      " IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('ok'); ELSE MERROW40.MESSAGE('failed'); END IF; END;"),
                  0)
            << k.code;
        EXPECT_EQ(last_message(), k.succeeds ? "ok" : "failed") << k.code;
        EXPECT_EQ(f.engine->last_issued, k.row) << k.code;
    }
}

// Block properties, CALL_FORM's modes and HOST from form code, with their refusals.
TEST_F(TriggerCode, BlockPropertiesModesAndHostCommands)
{
    iffm form{};
    ifbk_runtime rt;
    rt.table = "EMP";
    iffi_item ename{"ENAME", 0, nullptr};
    ename.next = &ename;
    ifbk block{"EMP", 3, 0, &ename, nullptr};
    block.next = &block;
    block.runtime = &rt;
    form.blocks = &block;
    form.name = "ORDERS";
    form.validation_unit = 2;
    // The canvas width of 1500 is read as 1.500, converted by the same unit and scale as the sizes
    // of a list of values.
    iffm_canvas canvas{"MAIN", 0, 1500, 800, 1, 0, 0, 0, nullptr};
    form.canvases = &canvas;
    form.canvas_count = 1;
    form.instance.unit = 3;  // inches, in thousandths
    form.instance.scale = 1000;
    f.engine->ifgc_cfm = &form;
    // By name the form answers its blocks and modes only.
    ASSERT_EQ(run("BEGIN MERROW40.MESSAGE(MERROW40.GET_FORM_PROPERTY('orders', MERROW40.FIRST_BLOCK) || ' ' ||\n"
                  "NVL(MERROW40.GET_FORM_PROPERTY('ORDERS', MERROW40.VALIDATION_UNIT), 'none') || ' ' ||\n"
                  "NVL(MERROW40.GET_FORM_PROPERTY('ORDERS', MERROW40.CURRENT_RECORD_ATTRIBUTE), 'none')); END;"),
              0);
    EXPECT_EQ(last_message(), "EMP none none");
    ename.iffi_own = &block;
    ASSERT_EQ(run("BEGIN MERROW40.MESSAGE(MERROW40.GET_ITEM_PROPERTY(MERROW40.FIND_ITEM('EMP.ENAME'),\n"
                  "MERROW40.ITEM_NAME)); END;"),
              0);
    EXPECT_EQ(last_message(), "ENAME");
    ASSERT_EQ(run("BEGIN MERROW40.MESSAGE(MERROW40.GET_VIEW_PROPERTY(MERROW40.FIND_VIEW('main'), MERROW40.WIDTH));\n"
                  "END;"),
              0);
    EXPECT_EQ(last_message(), "1.500");
    // Clearing the message makes the next GET_MESSAGE return null and not the old text, so the
    // second half of the answer reads cleared.
    ASSERT_EQ(run("DECLARE t VARCHAR2(80);\nBEGIN MERROW40.MESSAGE('shown'); t := MERROW40.GET_MESSAGE;\n"
                  "MERROW40.CLEAR_MESSAGE; MERROW40.MESSAGE(t || '/' || NVL(MERROW40.GET_MESSAGE, 'cleared')); END;"),
              0);
    EXPECT_EQ(last_message(), "shown/cleared");
    // Items of another kind are refused by the radio, list and OLE built-ins with their messages.
    const int32_t ename_id = (1 << 16) + 1;
    std::string text;
    struct kind_refusal {
        // These built-ins are called directly and not through compiled code, so their own return
        // value can be checked next to the message. The item id is the block's number in the upper
        // 16 bits and the item's in the lower: 65537 is the first item of the first block.
        std::function<int32_t()> call;
        int32_t row;
    } kinds[] = {
        {[&] { return ibm_get_radio_property(c, ename_id, "B", 1, 16, &text); }, 371},
        {[&] { return ibm_list_clear(c, ename_id); }, 383},
        {[&] { return ibm_ole_close_server(c, ename_id); }, 398},
        {[&] { return ibm_go_item(c, 0); }, 216},
        {[&] { return ibm_go_item(c, (1 << 16) + 2); }, 216},
    };
    for (const kind_refusal &k : kinds) {
        f.engine->last_issued = -1;
        EXPECT_NE(k.call(), 0);
        EXPECT_EQ(f.engine->last_issued, k.row);
    }
    // Reads back what it has just set. A leading ORDER BY and the blanks after it are taken off
    // before the text is kept, and the key mode shows its default, since the block set none.
    ASSERT_EQ(run("DECLARE b QRO_INTEGER := MERROW40.FIND_BLOCK('EMP');\nBEGIN\n"
                  "MERROW40.SET_BLOCK_PROPERTY(b, MERROW40.ORDER_BY, 'ORDER BY   name');\n"
                  "MERROW40.SET_BLOCK_PROPERTY(b, MERROW40.DELETE_ALLOWED, MERROW40.PROPERTY_OFF);\n"
                  "MERROW40.MESSAGE(MERROW40.GET_BLOCK_PROPERTY(b, MERROW40.BASE_TABLE) || ' ' ||\n"
                  "  MERROW40.GET_BLOCK_PROPERTY(b, MERROW40.ORDER_BY) || ' ' ||\n"
                  "  MERROW40.GET_BLOCK_PROPERTY(b, MERROW40.DELETE_ALLOWED) || ' ' ||\n"
                  "  MERROW40.GET_BLOCK_PROPERTY(b, MERROW40.KEY_MODE));\nEND;"),
              0);
    EXPECT_EQ(last_message(), "EMP name FALSE UNIQUE_KEY");
    EXPECT_STREQ(rt.order_by, "name") << "kept without its keywords, in its own letters";
    struct refusal {
        const char *code;
        int32_t row;
    } refusals[] = {
        {"t := MERROW40.GET_BLOCK_PROPERTY(0, MERROW40.BASE_TABLE);", 228},
        {"MERROW40.SET_BLOCK_PROPERTY(MERROW40.FIND_BLOCK('EMP'), MERROW40.INSERT_ALLOWED, 7);", 332},
        {"MERROW40.CALL_FORM('f', MERROW40.HIDE, MERROW40.DO_REPLACE, 7, NULL);", 340},
        {"n := MERROW40.CREATE_TIMER('T23456789012345678901234567890X', 1000, MERROW40.REPEAT);", 182},
        {"n := MERROW40.CREATE_TIMER('1T', 1000, MERROW40.REPEAT);", 276},
        {"MERROW40.SET_ITEM_PROPERTY(MERROW40.FIND_ITEM('EMP.ENAME'), MERROW40.DISPLAYED, NULL, 3, 0);", 280},
        {"t := MERROW40.GET_ITEM_PROPERTY(MERROW40.FIND_ITEM('EMP.ENAME'), MERROW40.POSITION);", 230},
        {"MERROW40.SET_WINDOW_PROPERTY(-1, MERROW40.X_POS, NULL, -5, 0);", 427},
    };
    for (const refusal &r : refusals) {
        f.engine->last_issued = -1;
        EXPECT_EQ(run(std::string("DECLARE t VARCHAR2(80); n QRO_INTEGER;\nBEGIN ") + r.code +
                      " IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); END IF; END;"),
                  0)
            << r.code;
        EXPECT_EQ(f.engine->last_issued, r.row) << r.code;
        EXPECT_EQ(last_message(), "failed") << r.code;
    }
    f.engine->last_issued = -1;
    // The exit status of the host command decides the outcome: 1 makes HOST fail without a
    // message, and 0 lets it succeed, here also with NO_SCREEN.
    EXPECT_EQ(run("BEGIN MERROW40.HOST('exit 1');\n"
                  "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('host failed'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "host failed");
    EXPECT_EQ(f.engine->last_issued, -1) << "quietly";
    EXPECT_EQ(run("BEGIN MERROW40.HOST('exit 0', MERROW40.NO_SCREEN);\n"
                  "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('host ran'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "host ran");
    // The ORDER BY text was allocated by the built-in that set it, so it is freed with sif_free
    // and the pointer is reset before the local runtime part goes.
    sif_free(const_cast<char *>(rt.order_by));
    rt.order_by = nullptr;
    f.engine->ifgc_cfm = nullptr;
}

// Event collection records nothing while it is off, and a class needs the statistics buffer.
TEST_F(TriggerCode, EventCollectionIsSwitchedByCollect)
{
    // Starts at -1 so that the handle 0 is known to have been written by the call. Starting an
    // event succeeds with handle 0 both while collection is off and while there is no buffer.
    int32_t handle = -1;
    EXPECT_EQ(zizo::start_event(f.engine, -3, 6, "load", &handle), 0);
    EXPECT_EQ(handle, 0) << "collection off: no event";
    zizo::collect(f.engine, 1);
    EXPECT_EQ(f.engine->collecting, 1);
    EXPECT_EQ(zizo::start_event(f.engine, -3, 6, "load", &handle), 0);
    EXPECT_EQ(handle, 0) << "no statistics buffer: nothing recorded";
    f.engine->last_issued = -1;
    // Unlike starting an event, adding a class without the statistics buffer is an error with
    // message 369. Callers have to be ready for either behaviour.
    EXPECT_EQ(zizo::add_class(f.engine, -3, "ORDERS", &handle), 1);
    EXPECT_EQ(f.engine->last_issued, 369);
    zizo::collect(f.engine, 7);
    EXPECT_EQ(f.engine->collecting, 0) << "any value but 1 switches it off";
}

// Some names stand for the same number, so PROPERTY_TRUE equals PROPERTY_ON, and NO_CHANGE and
// ALL_ROWS are both -1. Changing one of them would silently change the meaning of the other in
// compiled code.
TEST_F(TriggerCode, ConstantsCompileToTheirNumbers)
{
    EXPECT_EQ(run("BEGIN\n"
                  "IF MERROW40.PROPERTY_TRUE = MERROW40.PROPERTY_ON AND MERROW40.NO_CHANGE = MERROW40.ALL_ROWS\n"
                  "   AND MERROW40.ALL_ROWS = -1 AND MERROW40.END_OF_GROUP = -2 AND MERROW40.FULL_ROLLBACK = 57\n"
                  "THEN MERROW40.MESSAGE('same'); ELSE MERROW40.MESSAGE('differ'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "same");
}

// Trigger code reads and assigns items of the current record through its binds.
TEST_F(TriggerCode, BindsReadAndAssignItemsOfTheCurrentRecord)
{
    TwoItemBlock emp("EMP", "EMPNO", "ENAME", 10);
    ifrc_record &record = emp.record;
    // Item EMPNO has field number 1 and ENAME has 2, so these are the slots that the binds read
    // and assign. The number item is stored as text, which is why the code applies TO_NUMBER to
    // it.
    record.values[1] = {"7369", true, 0};
    record.values[2] = {"SMITH", true, 0};
    iffm &form = emp.form;
    f.run.form = &form;
    f.engine->ifgc_cfm = &form;
    EXPECT_EQ(run("DECLARE n NUMBER;\nBEGIN n := TO_NUMBER(:EMPNO) + 1;\n"
                  ":ENAME := 'JONES';\nMERROW40.MESSAGE(:EMP.ENAME || ' ' || TO_CHAR(n)); END;"),
              0);
    EXPECT_EQ(last_message(), "JONES 7370");
    EXPECT_EQ(record.values[2].text, "JONES");
    // The source names EMPNO once and ENAME twice, as :ENAME and as :EMP.ENAME. Both spellings are
    // resolved to the item before a row is made, so the total is 2.
    EXPECT_EQ(code.runtime_table->cumulative, 2) << "each item named twice, with its block or without, is one bind";
    f.engine->ifgc_cfm = nullptr;
    f.run.form = nullptr;
}

// Globals, system variables and the form's parameters are bound by their prefixed names:
// a global with an empty value reads null, a new one is made by assigning it, MESSAGE_LEVEL
// is assignable and LAST_QUERY read only, and a parameter is read and set in the form's list.
TEST_F(TriggerCode, BindsReachGlobalsSystemVariablesAndParameters)
{
    ca_context *ca = f.common->common_area;
    ASSERT_EQ(ickds_set_global(f.engine, "EMPTY", 5, "", 0), 0);
    ASSERT_EQ(ickds_set_global(f.engine, "CITY", 4, "Oslo", 4), 0);
    nnpm_list *list = nullptr;
    // Builds the form's parameter list by hand and swaps it in for the engine's own. The list is
    // destroyed at the end, after the engine has its former one back.
    ASSERT_EQ(nnpmlcr(ca, "FORM_PARAMETERS", 15, nullptr, 2, &list), 0u);
    nnpm_parameter *p = nullptr;
    nnpmcr(ca, "REGION", 6, 1, "north", 5, &p);
    calpinsert(ca, nnpmlp(list), -2, reinterpret_cast<uintptr_t>(p));
    nnpm_list *kept = f.engine->parameters;
    f.engine->parameters = list;
    f.engine->current_run = &f.run;
    f.run.message_level = 0;

    EXPECT_EQ(run("BEGIN IF :GLOBAL.EMPTY IS NULL THEN MERROW40.MESSAGE('null'); "
                  "ELSE MERROW40.MESSAGE('[' || :GLOBAL.EMPTY || ']'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "null");
    // Three kinds of names in one run. The global becomes Oslo! through a name in small letters,
    // the message level turns from the text 10 into a number, and the parameter is made of its own
    // value in capitals and that level.
    EXPECT_EQ(run("BEGIN :global.city := :GLOBAL.CITY || '!'; :GLOBAL.MADE := 'new';\n"
                  ":SYSTEM.MESSAGE_LEVEL := '10';\n"
                  ":PARAMETER.REGION := UPPER(:PARAMETER.REGION) || '-' || :SYSTEM.MESSAGE_LEVEL; END;"),
              0);
    EXPECT_EQ(forms_global(f.engine, "CITY"), "Oslo!");
    EXPECT_EQ(forms_global(f.engine, "MADE"), "new");
    EXPECT_EQ(f.run.message_level, 10);
    // The parameter is looked up again by name, since an assignment may have put another one in
    // the place of the one inserted above.
    ASSERT_EQ(nnpmfn(ca, nnpmlp(list), "REGION", 6, &p), 0u);
    EXPECT_EQ(std::string(nnpmgv(p), nnpmgvl(p)), "NORTH-10");

    // Each name is one row, whichever case the code wrote it in; read only rows say so.
    EXPECT_EQ(run("DECLARE t VARCHAR2(100);\nBEGIN t := :SYSTEM.LAST_QUERY; END;"), 0);
    // The expected size and mode for each kind of name. Mode 2 belongs to names the code may
    // assign and mode 0 to those it may only read; LAST_QUERY is also the one with the larger
    // limit of 32767.
    struct access_case {
        int32_t kind;
        const char *name;
        int32_t maximum, mode;
    };
    for (const access_case &k : std::vector<access_case>{{IPFBV_BIND_GLOBAL, "CITY", 255, 2},
                                                        {IPFBV_BIND_SYSTEM, "MESSAGE_LEVEL", 255, 2},
                                                        {IPFBV_BIND_SYSTEM, "LAST_QUERY", 32767, 0},
                                                        {IPFBV_BIND_PARAMETER, "REGION", 255, 2}}) {
        // Counts the rows that carry the name. The code wrote the global both as :global.city and
        // as :GLOBAL.CITY, and a count of 1 shows that both use one row.
        int found = 0;
        for (int32_t i = 0; i < code.runtime_table->cumulative; ++i) {
            const ipfbv_bind_row &row = code.runtime_table->rows[i];
            if (row.kind != k.kind || std::strcmp(row.value.buffer, k.name) != 0) continue;
            ++found;
            int32_t type = 0, zero = 0;
            uint32_t maximum = 0, mode = 9;
            EXPECT_EQ(ipfbv_describe_bind(area(), session(), reinterpret_cast<uintptr_t>(c), row.number, &type,
                                          &maximum, &mode, &zero),
                      0);
            EXPECT_EQ(int32_t(maximum), k.maximum) << k.name;
            EXPECT_EQ(int32_t(mode), k.mode) << k.name;
            if (k.mode == 0) {
                // Assigning to a read only bind has to return an error. The error stays on the
                // common area's stack and is cleared after the loop so that later steps do not
                // find it.
                EXPECT_NE(ipfsba_assign_bind(area(), session(), reinterpret_cast<uintptr_t>(c), row.number,
                                             reinterpret_cast<const uint8_t *>("x"), 1, nullptr),
                          0)
                    << k.name;
            }
        }
        EXPECT_EQ(found, 1) << k.name;
    }
    caxerclear(area());
    // A fetch goes straight into a row's value room: the global read last still holds there.
    for (int32_t i = 0; i < code.runtime_table->cumulative; ++i) {
        const ipfbv_bind_row &row = code.runtime_table->rows[i];
        if (row.kind != IPFBV_BIND_GLOBAL || std::strcmp(row.value.buffer, "CITY") != 0) continue;
        char *room = nullptr;
        int32_t maximum = 0;
        int16_t *indicator = nullptr;
        uint16_t *length = nullptr;
        // The buffer still holds Oslo although the global is Oslo! by now: it keeps what the code
        // last read, and the assignment went to the global itself. A null indicator of 0 says that
        // there is a value.
        ASSERT_EQ(ipfbv_bind_buffer(c, row.number, &room, &maximum, &indicator, &length), 0);
        EXPECT_EQ(maximum, 255);
        EXPECT_EQ(*indicator, 0);
        EXPECT_EQ(std::string(room, *length), "Oslo");
    }
    // An unknown row number is answered with 1 before the output pointers are used, so the null
    // pointers passed here do no harm.
    EXPECT_EQ(ipfbv_bind_buffer(c, 9999, nullptr, nullptr, nullptr, nullptr), 1);

    f.engine->parameters = kept;
    nnpmlde(ca, list);
    ickds_erase_all_globals(f.engine);
}

// The engine fires a trigger whose body is Quarro code: the BELL it queues runs as an engine
// step once the code waits, and the code goes on after it.
TEST_F(TriggerCode, TheEngineFiresATriggerThatRunsQuarroCode)
{
    iffi_item item{"A", 0, nullptr};
    item.next = &item;
    ifbk block{"EMP", 0, 0x100, &item, nullptr};
    block.next = &block;
    iffm form{};
    form.blocks = &block;
    item.iffi_own = &block;
    ipfbv_trigger *pressed = trigger("BEGIN MERROW40.MESSAGE('before'); MERROW40.BELL;\n"
                                     "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('after'); END IF; END;");
    ASSERT_NE(pressed, nullptr);
    // Ties the compiled trigger to the body name pressed. The trigger table of the form maps
    // number 28 to the same name, and the engine finds the code by that path.
    ASSERT_EQ(ipfbv_attach_trigger(c, "pressed", pressed), 0);
    const int32_t kWhenButtonPressed = 28;
    const ifzmac_trigger_entry form_triggers[] = {{kWhenButtonPressed, 0, "pressed"}};
    form.triggers = form_triggers;
    form.trigger_count = 1;
    f.run.form = &form;
    f.run.block = &block;
    f.run.item = &item;
    f.engine->ifgc_cfm = &form;
    ASSERT_EQ(ifzmac_init_frames(f.engine), 0);
    const int32_t bells = f.common->console.bells;
    // One call covers the whole exchange: the code runs up to BELL and waits, the engine takes the
    // queued command, and the code is resumed and ends. The message after and the bell count
    // together prove both halves.
    EXPECT_EQ(ifzmac_fire_trigger(f.engine, IFMC_INTERACTIVE, kWhenButtonPressed, &block, &item), 0) << last_message();
    EXPECT_EQ(last_message(), "after");
    EXPECT_EQ(f.common->console.bells, bells + 1) << "the queued command ran in the engine";
    // The frames that ifzmac_init_frames set up are popped and the bodies freed before the local
    // form and block go out of scope.
    ifzmac_pop_all_frames(f.engine);
    ifzmac_free_bodies(f.engine);
    f.engine->ifgc_cfm = nullptr;
    f.run.form = nullptr;
}

// USER_EXIT runs the exit its command's first word names with the whole command: one that
// nobody serves says so and fails the built-in.
std::string exit_command, exit_failure;
// Decides by the first word of the command alone. The number it returns is handed to the execute
// function as the exit's address, and 0 means that the exit is not known.
uintptr_t locate_exit(const char *name, size_t length, const ls_handle *)
{
    return std::string(name, length) == "stamp" ? 1 : 0;
}
// Notes the whole command and the error text, then answers 0 for success. The copies go by length,
// as the texts are passed with a length and not assumed to be terminated.
int32_t execute_exit(uintptr_t, const char *command, size_t length, const char *error, size_t error_length, int32_t)
{
    exit_command.assign(command, length);
    exit_failure.assign(error, error_length);
    return 0;
}

TEST_F(TriggerCode, UserExitRunsTheExitItsFirstWordNames)
{
    // The command is nosuch now, and the message names just its first word. The second run checks
    // the outcome, since the failure does not end the code by itself.
    EXPECT_EQ(run("BEGIN MERROW40.USER_EXIT('nosuch now'); END;"), 0);
    EXPECT_EQ(last_message(), "User exit nosuch is not known.");
    EXPECT_EQ(run("BEGIN MERROW40.USER_EXIT('nosuch now');\n"
                  "IF MERROW40.FORM_FAILURE THEN MERROW40.MESSAGE('failed'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "failed");
    void *self = dlopen(nullptr, RTLD_NOW);
    // A handle on the program itself takes the place of an exit library. The three pointers are
    // reset before the handle is closed, so nothing refers to it afterwards.
    f.common->user_exit_library = self;
    f.common->user_exit_locate = reinterpret_cast<void *>(&locate_exit);
    f.engine->user_exit_execute = execute_exit;
    EXPECT_EQ(run("BEGIN MERROW40.USER_EXIT('stamp here', 'it failed');\n"
                  "IF MERROW40.FORM_SUCCESS THEN MERROW40.MESSAGE('ran'); END IF; END;"),
              0);
    EXPECT_EQ(last_message(), "ran");
    EXPECT_EQ(exit_command, "stamp here");
    EXPECT_EQ(exit_failure, "it failed");
    f.engine->user_exit_execute = nullptr;
    f.common->user_exit_locate = nullptr;
    f.common->user_exit_library = nullptr;
    dlclose(self);
}

// Every built-in of the package, called from compiled code, reaches the dispatcher with the
// code its interface number's row names (the dispatcher keeps the name of the one it ran).
TEST_F(TriggerCode, EveryPackageBuiltinLandsOnItsDescriptor)
{
    // Pairs a call in source form with the name its descriptor must carry. Variants with different
    // arguments, such as the three of EXECUTE_QUERY, have their own interface numbers but lead to
    // the same name.
    struct call_case {
        const char *call, *descriptor;
    };
    for (const call_case &k : std::vector<call_case>{
             {"MERROW40.BELL", "BELL"},
             {"MERROW40.CLEAR_FORM(MERROW40.DO_COMMIT, MERROW40.FULL_ROLLBACK)", "CLEAR_FORM"},
             {"n := MERROW40.ERROR_CODE", "ERROR_CODE"},
             {"t := MERROW40.ERROR_TEXT", "ERROR_TEXT"},
             {"t := MERROW40.ERROR_TYPE", "ERROR_TYPE"},
             {"MERROW40.EXECUTE_QUERY", "EXECUTE_QUERY"},
             {"MERROW40.EXECUTE_QUERY(MERROW40.ALL_RECORDS)", "EXECUTE_QUERY"},
             {"MERROW40.EXECUTE_QUERY(MERROW40.FOR_UPDATE, MERROW40.NO_WAIT)", "EXECUTE_QUERY"},
             {"b := MERROW40.FORM_FAILURE", "FORM_FAILURE"},
             {"n := MERROW40.FIND_ITEM('EMP.ENAME')", "FIND_ITEM"},
             {"b := MERROW40.FORM_FATAL", "FORM_FATAL"},
             {"MERROW40.GO_BLOCK('EMP')", "GO_BLOCK"},
             {"n := MERROW40.MESSAGE_CODE", "MESSAGE_CODE"},
             {"MERROW40.MESSAGE('m')", "MESSAGE"},
             {"t := MERROW40.MESSAGE_TEXT", "MESSAGE_TEXT"},
             {"t := MERROW40.MESSAGE_TYPE", "MESSAGE_TYPE"},
             {"MERROW40.NEXT_FIELD", "NEXT_FIELD"},
             {"MERROW40.NEXT_RECORD", "NEXT_RECORD"},
             {"MERROW40.PREVIOUS_FIELD", "PREVIOUS_FIELD"},
             {"b := MERROW40.FORM_SUCCESS", "FORM_SUCCESS"},
             {"MERROW40.USER_EXIT('nosuch')", "USER_EXIT"},
             {"MERROW40.USER_EXIT('nosuch', 'it failed')", "USER_EXIT"},
         }) {
        // Reset for each case, so a call that never reached the dispatcher leaves null and cannot
        // pass on the name of the case before. Whether the built-in succeeds does not matter here,
        // which is why the run's status is ignored and exceptions are swallowed.
        c->builtin = nullptr;
        run(std::string("DECLARE n QRO_INTEGER; t VARCHAR2(200); b BOOLEAN;\nBEGIN ") + k.call +
            ";\nEXCEPTION WHEN OTHERS THEN NULL; END;");
        EXPECT_STREQ(c->builtin, k.descriptor) << k.call;
    }
}

// The mode bits are followed step by step: 0x12 is set, taking out 0x10 leaves 0x02, adding 0x100
// gives 0x102, and clearing 0x02 leaves 0x100. The other bits must survive each operation.
TEST(RuntimeSupport, MenuContextAndItsModeBits)
{
    EXPECT_EQ(imgc_menu_context_size(), 2808);
    imgc_context *m = nullptr;
    int allocation = 0;
    ASSERT_EQ(imgc_new_menu_context(&m, &allocation), 0);
    EXPECT_EQ(m->allocation, &allocation);
    EXPECT_EQ(imgc_mode_test(m, 0xFF), 0);
    imgc_mode_set(m, 0x12);
    EXPECT_EQ(imgc_mode_test(m, 0x02), 1);
    imgc_mode_assign(m, 0x10, 0);
    EXPECT_EQ(m->mode, 0x02u);
    imgc_mode_assign(m, 0x100, 1);
    imgc_mode_clear(m, 0x02);
    EXPECT_EQ(m->mode, 0x100u);
    imgc_set_message_callback(m, [](const char *) {});
    EXPECT_NE(imgc_message_callback(m), nullptr);
    EXPECT_EQ(imgc_second_callback(m), nullptr);
    sif_free(m);
}

TEST(RuntimeSupport, EditorEntryTableIsCopiedIntoTheHostsBlock)
{
    // The host adds its own bookkeeping behind the base structure that the library knows. The
    // callbacks receive the base pointer and cast it back, which works because h really is this
    // derived type.
    struct host : ifzgch_editor_host {
        int released = 0;
        std::vector<void *> blocks;
    } h;
    h.allocate = [](ifzgch_editor_host *x, size_t size) {
        void *b = std::calloc(1, size);
        static_cast<host *>(x)->blocks.push_back(b);
        return b;
    };
    h.release = [](ifzgch_editor_host *x, int32_t) { ++static_cast<host *>(x)->released; };
    int a = 0, b = 0, c = 0;
    void *const routines[3] = {&a, &b, &c};
    void **table = nullptr;
    // The table is placed in a block from the host's allocator, and the host is released once. The
    // call with other selector values returns 0 and must leave the release count as it is.
    EXPECT_EQ(ifzgch_editor_entry_table(&h, 0, -1, 0, &table, 4, 3, routines), 3);
    EXPECT_EQ(h.released, 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[2], &c) << "every routine's whole address is kept";
    EXPECT_EQ(ifzgch_editor_entry_table(&h, 1, 5, 0, &table, 4, 3, routines), 0);
    EXPECT_EQ(h.released, 1);
    for (void *block : h.blocks) std::free(block);
}

TEST(RuntimeSupport, UnitTableClosesWhatIsStillOpen)
{
    forms_scratch s;
    write_library(s.path("one.diz"), {{"UNIT", 1, "one"}});
    iprl_unit_table *t = iprl_new_unit_table(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->capacity, 20);
    EXPECT_EQ(t->names_size, 1024);
    // The library is opened straight into the first slot, and the count is raised by hand. Freeing
    // the table closes the libraries in the counted slots, so the count has to be right for this
    // one to be closed.
    ASSERT_EQ(ipdl_open_library(nullptr, 1, s.path("one.diz").c_str(), &t->slots[0].library), 0);
    t->count = 1;
    iprl_free_unit_table(nullptr, t);  // the sanitizer sees the library go with it
}

TEST_F(TriggerCode, NameInCopiesAnItemsValueAndSaysWhenItWasCut)
{
    iffi_item ename{"ENAME", 0, nullptr};
    ename.next = &ename;
    ifbk_runtime rt;
    ifbk block{"EMP", 0, 0x100, &ename, nullptr};
    iffm form{};
    ename.iffi_fdn = 1;
    ename.iffi_own = &block;
    ename.datatype = ICT_CHAR;
    rt.item_count = 1;
    block.runtime = &rt;
    block.next = &block;
    form.blocks = &block;
    ifrc_record record;
    record.values.resize(2);
    record.values[1] = {"SMITHSON", true, 0};
    rt.records.push_back(&record);
    rt.current = &record;
    f.run.form = &form;
    f.engine->ifgc_cfm = &form;
    char buffer[6];
    size_t n = 0;
    // The buffer takes five characters and a terminator, so SMITHSON is cut to SMITH and the
    // status is 3. A cut value is still delivered, and the caller has to look at the status to
    // notice it.
    EXPECT_EQ(ipfbv_name_in(f.engine, "EMP.ENAME", 9, sizeof buffer, buffer, &n), 3);
    EXPECT_STREQ(buffer, "SMITH");
    char whole[16];
    EXPECT_EQ(ipfbv_name_in(f.engine, "ENAME", 5, sizeof whole, whole, &n), 0);
    EXPECT_STREQ(whole, "SMITHSON");
    // The reported length leaves the terminator out. The item is also found without its block
    // name, while an unknown name gives a status other than 0.
    EXPECT_EQ(n, 8u);
    EXPECT_NE(ipfbv_name_in(f.engine, "NOSUCH", 6, sizeof whole, whole, &n), 0);
    // The record is a local variable, so the list has to let go of it before the objects are
    // destroyed.
    rt.records.clear();
    f.engine->ifgc_cfm = nullptr;
    f.run.form = nullptr;
}

// Splits a message of the form type, hyphen, number, colon and text. The parts are pointers into
// the message with lengths, so they are not terminated and must be read by their length.
TEST(LastMessage, PartsOfAnEngineMessage)
{
    struct part_case {
        const char *message, *type;
        int32_t code;
        const char *text;
    };
    for (const part_case &p : std::vector<part_case>{{"FM-1234: a text", "FM", 1234, "a text"},
                                                     {"no hyphen: text", "", 0, "text"},
                                                     {"FRM-40100", "FRM", 0, ""},
                                                     {"", "", 0, ""}}) {
        const char *type, *text;
        int32_t tl, code, xl;
        ipfbv_message_parts(p.message, &type, &tl, &code, &text, &xl);
        EXPECT_EQ(std::string(type, size_t(tl)), p.type) << p.message;
        EXPECT_EQ(code, p.code) << p.message;
        EXPECT_EQ(std::string(text, size_t(xl)), p.text) << p.message;
    }
    forms_contexts f;
    std::snprintf(f.engine->last_message, sizeof f.engine->last_message, "FRM-40350: Query caused no records.");
    // The kind marks the message as something other than an error, so the error reader gives 0
    // while the message reader takes 40350 from the same text.
    f.engine->last_kind = 1;
    int32_t code = -1;
    ipfbv_error_code(f.engine, &code);
    EXPECT_EQ(code, 0) << "the last message was no error";
    ipfbv_message_code(f.engine, &code);
    EXPECT_EQ(code, 40350);
}

} // namespace

namespace {

// Trigger code whose SQL runs on the form's own database session, on tables the database's
// command-line tool made.
struct TriggerSql : TriggerCode, ::testing::WithParamInterface<std::string> {
    forms_scratch scratch;
    upi_logon_area lda{};
    // The first is the start of a shell command for the database's own tool, to which sql() adds a
    // statement. The second is the name of the table that the test works on.
    std::string check, table;
    void SetUp() override
    {
        // The fixture's own setup has to come first, because the connection is put into the engine
        // it prepares. The integration context also needs its current namespace again once the
        // logon is done.
        TriggerCode::SetUp();
        std::string database;
        if (GetParam() == "sqlite") {
            const std::string file = scratch.path("orders.db");
            database = "sqlite:" + file;
            check = "sqlite3 " + file + " ";
        } else {
            const char *pg = std::getenv("QUENDAL_PG");
            // Skipping leaves SetUp early, but TearDown still runs. It therefore tests the
            // connection and the command for being set before it uses them.
            if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
            database = std::string("pg:") + pg;
            check = std::string("psql \"") + pg + "\" -qAt -c ";
        }
        // The process id in the name keeps test runs on one shared server from dropping each
        // other's tables.
        table = "orders_t" + std::to_string(getpid());
        sql("drop table if exists " + table);
        ASSERT_EQ(sql("create table " + table + " (id integer, customer varchar(20), amount integer)"), "");
        ASSERT_EQ(sql("insert into " + table + " values (1, 'north', 10), (2, 'north', 20), (3, 'south', 35)"), "");
        const std::string user = "quendal@" + database;
        ASSERT_EQ(upilon(&lda, user.c_str(), -1, "", 0, 0), 0);
        f.engine->common->connection = &lda;
        ipfbv_set_current_namespace(c);
    }
    void TearDown() override
    {
        if (lda.connection) {
            // The session is rolled back and logged off before the tool drops the table from its
            // own session, since an open transaction could hold the table.
            upirol(&lda);
            upilof(&lda);
        }
        f.engine->common->connection = nullptr;
        if (!check.empty()) sql("drop table if exists " + table);
        TriggerCode::TearDown();
    }
    // The statement is put between double quotes for the shell, so it must not contain a double
    // quote itself.
    std::string sql(const std::string &text) { return forms_shell(check + "\"" + text + "\""); }
    std::string with_table(std::string source)
    {
        // Replaces every ORDERS_T in the source with the real table name. The loop ends because
        // the new name is written in small letters and so does not match again.
        for (size_t at; (at = source.find("ORDERS_T")) != std::string::npos;) source.replace(at, 8, table);
        return source;
    }
};

// A SELECT INTO of two rows fails with the fetch's error and assigns nothing; of one row it
// assigns every variable; what the code inserted the database's tool reads back.
TEST_P(TriggerSql, SelectIntoAssignsOnlyFromExactlyOneRow)
{
    EXPECT_EQ(run(with_table("DECLARE c VARCHAR2(20) := 'none'; a NUMBER := -1;\n"
                             "BEGIN SELECT customer, amount INTO c, a FROM ORDERS_T WHERE customer = 'north';\n"
                             "EXCEPTION WHEN OTHERS THEN MERROW40.MESSAGE(TO_CHAR(SQLCODE) || ' ' || c || ' ' "
                             "|| TO_CHAR(a)); END;")),
              0);
    EXPECT_EQ(last_message(), "-1427 none -1") << "the first row stays out of the variables";
    EXPECT_EQ(run(with_table("DECLARE c VARCHAR2(20); a NUMBER;\n"
                             "BEGIN SELECT customer, amount INTO c, a FROM ORDERS_T WHERE id = 3;\n"
                             "MERROW40.MESSAGE(c || ' ' || TO_CHAR(a));\n"
                             "INSERT INTO ORDERS_T VALUES (4, c, a * 2); END;")),
              0);
    EXPECT_EQ(last_message(), "south 35");
    // The tool reads through a session of its own and sees the inserted row only once it is
    // committed.
    ASSERT_EQ(upicom(&lda), 0);
    EXPECT_EQ(sql("select customer || ' ' || amount from " + table + " where id = 4"), "south 70");
}

// A statement the database refuses leaves its error for the trigger code: DBMS_ERROR_CODE is
// the code SQLCODE sees and the one DBMS_ERROR_TEXT starts with, and the text carries the
// message that the database's own tool prints for the same statement.
TEST_P(TriggerSql, DbmsErrorReadersGiveTheDatabasesCodeAndMessage)
{
    const std::string keys = table + "_k";
    ASSERT_EQ(sql("create table " + keys + " (id integer primary key)"), "");
    ASSERT_EQ(sql("insert into " + keys + " values (1)"), "");
    // The same refused statement is run with the tool first, and its output is kept as the
    // reference for the message that the code will see.
    const std::string tool = sql("insert into " + keys + " values (1)");
    EXPECT_EQ(run("BEGIN INSERT INTO " + keys + " VALUES (1);\n"
                  "EXCEPTION WHEN OTHERS THEN MERROW40.MESSAGE(TO_CHAR(MERROW40.DBMS_ERROR_CODE) || '|' || "
                  "TO_CHAR(SQLCODE) || '|' || MERROW40.DBMS_ERROR_TEXT); END;"),
              0);
    // The refused statement's transaction holds the table until it is rolled back.
    upirol(&lda);
    sql("drop table " + keys);
    const std::string seen = last_message();
    // The two bars put in by the code separate the two numbers from the text. Only the first two
    // are looked for, so a bar inside the database's message would do no harm.
    const size_t bar = seen.find('|'), second = seen.find('|', bar + 1);
    ASSERT_NE(second, std::string::npos) << seen;
    const std::string code = seen.substr(0, bar), sqlcode = seen.substr(bar + 1, second - bar - 1),
                      text = seen.substr(second + 1);
    EXPECT_EQ(code, sqlcode) << seen;
    EXPECT_NE(code, "0") << seen;
    char head[32];
    // The text must begin with the code as a positive number of five digits, the way the reader
    // writes it. What follows up to the end of the line is the database's own message.
    std::snprintf(head, sizeof head, "ZQN-%05d: ", std::abs(std::atoi(code.c_str())));
    ASSERT_EQ(text.rfind(head, 0), 0u) << seen;
    // When the text has no line break, find gives npos and the length becomes very large; substr
    // then takes everything to the end, which is what is wanted.
    const std::string message = text.substr(std::strlen(head), text.find('\n') - std::strlen(head));
    ASSERT_FALSE(message.empty()) << seen;
    EXPECT_NE(tool.find(message), std::string::npos) << "the tool printed: " << tool << "\nthe code read: " << text;
}

INSTANTIATE_TEST_SUITE_P(Databases, TriggerSql, ::testing::Values("sqlite", "postgresql"));

} // namespace

namespace {

// A library file of one function, written through the form session's own library services.
void write_library(TriggerCode &t, const std::string &path, const std::string &name, const std::string &function)
{
    // Compiles the function in the form's namespace, encodes it and stores the image in a new
    // library file at the given path. The function's name is asked from the compiled unit, so the
    // caller does not have to repeat it.
    ca_context *ca = t.area();
    dep_progunit *u = nullptr;
    {
        depnscurrent(ca, static_cast<dep_namespace *>(t.c->form_namespace));
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(function.c_str());
        r.main_length = uint32_t(function.size());
        u = deppucreate(ca, t.session(), &r);
        ASSERT_NE(u, nullptr);
        ASSERT_EQ(deppucompile(ca, u), 0u) << t.messages(u);
    }
    uint32_t size = 0;
    uint8_t *bytes = depepencode(ca, u, nullptr, &size, 0, 0);
    ASSERT_NE(bytes, nullptr);
    std::string unit;
    {
        // Asks the unit for its name. The answer comes with a length and is allocated by the area,
        // so it is copied into a string and then freed with the area's own function.
        deppu_request got{};
        got.mask1 = 0x4000;
        deppuget(ca, u, &got);
        unit = got.name ? std::string(got.name, got.name_length) : "";
        if (got.name) ca->free(ca, got.name);
    }
    cael_attributes a{};
    a.mask = CAEL_ATTR_KIND | CAEL_ATTR_CLASS | CAEL_ATTR_TEXT | CAEL_ATTR_LENGTH;
    a.kind = CAELD_DIRECTORY;
    a.element_class = 1;
    a.text = const_cast<char *>(path.c_str());
    a.length = uint32_t(path.size());
    ca_element *where = caelcreate(ca, &a);
    depli_request r{};
    r.mask = 0x1 | 0x4 | 0x20;
    r.access = DEPLI_CREATE;
    r.location = where;
    r.name = const_cast<char *>(name.c_str());
    dep_library *l = depliopen(t.session(), &r);
    ASSERT_NE(l, nullptr) << std::hex << caxercode(ca);
    EXPECT_EQ(depliinsert(ca, l, unit.c_str(), DEP_KIND_FUNCTION_BODY, bytes), 0u) << std::hex << caxercode(ca);
    EXPECT_EQ(depliclose(ca, l, 1), 0u);
    // The location is destroyed after the library that was opened with it has been closed.
    // Destroying the unit as well means that later code can reach the function only through an
    // attached library.
    caeldestroy(ca, where);
    depcxtfree(ca, 0, bytes);
    deppudestroy(ca, u);
    caxerclear(ca);
}

// A module's libraries attach in order; a missing second of three gives 35 with the first
// attached and the third not; a library the application libraries name goes into the root
// namespace once, and the form's code calls into it.
TEST_F(TriggerCode, AModulesLibrariesAttachInOrderAndSharedOnesOnce)
{
    forms_scratch scratch;
    write_library(*this, scratch.path("first.qrl"), "FIRST",
                  "FUNCTION twice (n NUMBER) RETURN NUMBER IS BEGIN RETURN n * 2; END;");
    write_library(*this, scratch.path("third.qrl"), "THIRD",
                  "FUNCTION thrice (n NUMBER) RETURN NUMBER IS BEGIN RETURN n * 3; END;");
    const std::string first = scratch.path("first"), second = scratch.path("second"), third = scratch.path("third");
    // The records are made from the last to the first, as each needs the address of the next. No
    // file exists for SECOND, so the attaching has to stop there.
    iprl_library l3{nullptr, third.c_str(), "THIRD", nullptr}, l2{&l3, second.c_str(), "SECOND", nullptr},
        l1{&l2, first.c_str(), "FIRST", nullptr};
    auto *ns = static_cast<dep_namespace *>(code.ns);
    char error[IPRL_ERROR_TEXT];
    // Libraries attached before the failure stay attached, and those after it are not tried. The
    // caller has to expect a namespace that holds part of the chain.
    EXPECT_EQ(iprl_attach_libraries(c, &l1, ns, error), IPRL_ATTACH_FAILED);
    EXPECT_NE(depns00allfind(area(), ns, "FIRST"), nullptr);
    EXPECT_EQ(depns00allfind(area(), ns, "THIRD"), nullptr);
    caxerclear(area());

    // Shared: the root namespace holds THIRD once, whichever module attached it.
    ASSERT_EQ(iprl_set_application_libraries(c, "THIRD"), 0);
    // Takes the library without a file out of the chain, so that the next attempt can succeed with
    // FIRST and THIRD.
    l1.next = &l3;
    code.libraries = &l1;
    ASSERT_EQ(ipfbv_new_trigger_namespace(c, error), 0) << error;
    dep_namespace *root = nullptr;
    {
        depcx_request r{};
        r.mask0 = DEPCX_MASK1_PRESENT;
        r.mask1 = 1u << 3;
        ASSERT_EQ(depcxget(session(), &r), 0u);
        root = r.root_namespace;
    }
    // The attached library is compared by address: the root namespace and the trigger namespace
    // find the same one. Making a new trigger namespace afterwards must find it again and not
    // attach a second.
    dep_attached *shared = depns00allfind(area(), root, "THIRD");
    EXPECT_NE(shared, nullptr);
    EXPECT_EQ(depns00allfind(area(), static_cast<dep_namespace *>(code.ns), "THIRD"), shared);
    EXPECT_NE(depns00allfind(area(), static_cast<dep_namespace *>(code.ns), "FIRST"), nullptr);
    ASSERT_EQ(ipfbv_new_trigger_namespace(c, error), 0) << error;
    EXPECT_EQ(depns00allfind(area(), root, "THIRD"), shared);
    caxerclear(area());
    // The records are local variables, so the form code must not keep the chain beyond this point.
    // The libraries stay attached, and thrice(14) still gives 42.
    code.libraries = nullptr;
    EXPECT_EQ(run("BEGIN MERROW40.MESSAGE(TO_CHAR(thrice(14))); END;"), 0);
    EXPECT_EQ(last_message(), "42");
}

} // namespace

namespace {

// Items bound inside a statement: the WHERE clause reads the current record's item and the
// INTO assigns another one.
TEST_P(TriggerSql, ItemsBindIntoAndOutOfAStatement)
{
    TwoItemBlock orders("ORDERS", "ID", "CUSTOMER", 20);
    ifrc_record &record = orders.record;
    // The item ID holds the text 3 and serves as input for the WHERE clause, while CUSTOMER begins
    // empty and is filled by the INTO.
    record.values[1] = {"3", true, 0};
    iffm &form = orders.form;
    f.run.form = &form;
    f.engine->ifgc_cfm = &form;
    EXPECT_EQ(run(with_table("BEGIN SELECT customer INTO :ORDERS.CUSTOMER FROM ORDERS_T WHERE id = :ORDERS.ID;\n"
                             "MERROW40.MESSAGE(:CUSTOMER); END;")),
              0);
    EXPECT_EQ(last_message(), "south");
    EXPECT_EQ(record.values[2].text, "south");
    // Two rows assign nothing to the item either.
    EXPECT_EQ(run(with_table("BEGIN SELECT customer INTO :ORDERS.CUSTOMER FROM ORDERS_T WHERE id < 3;\n"
                             "EXCEPTION WHEN OTHERS THEN MERROW40.MESSAGE(TO_CHAR(SQLCODE)); END;")),
              0);
    EXPECT_EQ(last_message(), "-1427");
    // A SELECT that finds two rows fails with -1427 and leaves the item as it was, the same rule
    // that holds for the code's own variables.
    EXPECT_EQ(record.values[2].text, "south");
    f.engine->ifgc_cfm = nullptr;
    f.run.form = nullptr;
}

} // namespace

#include <fstream>
#include <sstream>

#include "forms/module_writer.h"
#include "iffix.h"

namespace {

// Form code's COMMIT_FORM and CLEAR_FORM reach the engine, which commits and rolls back on the
// PostgreSQL server named by QUENDAL_PG (statements logged for the form's session only).
TEST_F(TriggerCode, FormCodeCommitsAndClearsTheFormOnTheServer)
{
    const char *pg = std::getenv("QUENDAL_PG");
    if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
    forms_scratch scratch;
    const std::string table = "forms_code_" + std::to_string(getpid());
    const std::string psql = "psql '" + std::string(pg) + "' -qAt -c ";
    forms_shell(psql + "'create table " + table + " (n integer primary key)'");
    form_desc desc;
    desc.name = "CODE";
    form_block_desc block;
    block.name = "T";
    block.table = table;
    block.key_mode = 1;
    form_item_desc n;
    // The flags are added to the defaults of an item description. The item needs the base table
    // flag to be written to the database, and it is the key that identifies the row.
    n.name = "N", n.datatype = ICT_NUMBER, n.flags = form_item_desc{}.flags | IFFI_BASE_TABLE | IFFI_PRIMARY_KEY;
    n.width = 6, n.column = "n";
    block.items = {n};
    desc.blocks = {block};
    desc.trigger_lists = {{"", "", {{100, 0x02, "start"}}}};
    const std::string module = module_writer().form(desc).write(scratch.path("code.fmx"));
    // Frees the trigger bodies when the test is left in any way, including an ASSERT that returns
    // early or a failed run.
    struct bodies_freed {
        pifgc e;
        ~bodies_freed() { ifzmac_free_bodies(e); }
    } freed{f.engine};
    // The code is compiled once the form is loaded, so that its item binds resolve.
    struct compile {
        TriggerCode *fixture;
        ipfbv_trigger *start = nullptr;
    } made{this};
    // Called by the engine once the form is loaded. It compiles the code in the fixture, ties it
    // to the body name start that the module's trigger entry uses, and returns 0 to go on or 1 to
    // stop the form.
    f.engine->form_loaded = [](pifgc, iffm *, void *data) {
        auto *m = static_cast<compile *>(data);
        m->start = m->fixture->trigger("BEGIN :T.N := 5; MERROW40.COMMIT_FORM;\n"
                                       ":T.N := 6; MERROW40.CLEAR_FORM(MERROW40.NO_COMMIT, MERROW40.TO_SAVEPOINT);\n"
                                       "END;");
        return m->start && ipfbv_attach_trigger(m->fixture->c, "start", m->start) == 0 ? 0 : 1;
    };
    f.engine->form_loaded_data = &made;
    const std::string connect = "quendal/unused@pg:" + std::string(pg);
    ASSERT_EQ(icgc_set_connect_strings(f.common, connect.c_str(), nullptr), 0);
    const char *kept = std::getenv("PGOPTIONS");
    // The value is copied into a string, because the pointer from getenv may no longer be valid
    // after setenv. The variable is put back right after the run so that the later psql calls are
    // not logged as well.
    const std::string options = kept ? kept : "";
    setenv("PGOPTIONS", "-c log_statement=all", 1);
    pifgc e = f.engine;
    // The form is run as a new outermost one, so the fixture's run is taken out of the engine for
    // the time and set again afterwards.
    e->current_run = nullptr;
    const int32_t status = ifzexe_run_form(e, module.c_str(), 0, 1, nullptr, nullptr);
    if (kept) setenv("PGOPTIONS", options.c_str(), 1);
    else unsetenv("PGOPTIONS");
    e->current_run = &f.run;
    e->form_loaded = nullptr;
    EXPECT_EQ(status, 0) << e->last_message;
    ASSERT_NE(made.start, nullptr);
    // The committed row stands; the change after it was rolled back.
    EXPECT_EQ(forms_shell(psql + "'select n from " + table + "'"), "5");
    // The server's log is expected in the directory that follows host= in the connection text. The
    // name runs to the next blank, or to the end of the text if there is none.
    const std::string p(pg);
    const size_t at = p.find("host=");
    std::ifstream in(p.substr(at + 5, p.find(' ', at) - at - 5) + "/server.log");
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    // The search starts from the last insert into this run's table, whose name holds the process
    // id. The savepoint is looked for before that place and the commit after it, so the order of
    // the statements is checked and not just their presence.
    const size_t insert = log.rfind("INSERT INTO " + table);
    ASSERT_NE(insert, std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    // COMMIT_FORM posts under the form's savepoint and commits; CLEAR_FORM without a commit
    // rolls the later change back (to the savepoint of a called form, completely at the top).
    const size_t savepoint = log.rfind("statement: SAVEPOINT FM_1", insert);
    EXPECT_NE(savepoint, std::string::npos);
    const size_t commit = log.find("statement: COMMIT", insert);
    EXPECT_NE(commit, std::string::npos);
    EXPECT_NE(log.find("statement: ROLLBACK", commit), std::string::npos);
    EXPECT_EQ(log.find("UPDATE " + table), std::string::npos) << "the change after the commit never reached the server";
    forms_shell(psql + "'drop table " + table + "'");
}

}  // namespace

// The common area's errors formatted for a library that failed to attach: the oldest first,
// one a line, cut to the buffer, the stack cleared only when asked.
TEST_F(TriggerCode, LibraryErrorsAreFormattedOldestFirstAndCutToTheBuffer)
{
    // The stack is emptied first, so that exactly the two errors pushed here are counted.
    caxerclear(area());
    caxer0push(area(), CAXNM_ERR_ALLOC);
    caxer0push(area(), CAXER_ERR_NOMEM);
    char text[IPRL_ERROR_TEXT];
    // The third argument says whether the stack is cleared: with 0 both errors are still there and
    // can be formatted a second time, and with 1 they are gone.
    imzlts_report_library_errors(area(), session(), 0, text, sizeof text);
    const std::string all = text;
    ASSERT_NE(all.find('\n'), std::string::npos) << all;
    EXPECT_EQ(caxernerrors(area()), 2);
    char small[8];
    imzlts_report_library_errors(area(), session(), 1, small, sizeof small);
    // A buffer of 8 takes seven characters and the terminator, so the short text must be the
    // beginning of the full one.
    EXPECT_EQ(std::string(small), all.substr(0, 7));
    EXPECT_EQ(caxernerrors(area()), 0);
}

namespace {

// The cached execution context keeps the statement cursors of the code it ran; the engine
// frees them one at a time until the runtime has none left, and the code runs again after.
TEST_P(TriggerSql, TheCursorsOfFormCodeAreFreedOneAtATime)
{
    // The first statement reads 35 from row 3 and the second adds it to the 10 of row 1, which
    // makes 45. Two different statements are used so that the code has cursors to leave behind.
    const std::string source = with_table("DECLARE a NUMBER; BEGIN SELECT amount INTO a FROM ORDERS_T WHERE id = 3;\n"
                                          "SELECT amount + a INTO a FROM ORDERS_T WHERE id = 1;\n"
                                          "MERROW40.MESSAGE(TO_CHAR(a)); END;");
    ipfbv_trigger *t = trigger(source);
    ASSERT_EQ(ipfbv_run_trigger_code(c, nullptr, t), 0);
    EXPECT_EQ(last_message(), "45");
    // The loop stops at ten, so a function that always reported success could not keep the test
    // running. One successful call frees one cursor, and 1 means that none is left.
    int32_t freed = 0;
    while (ipfbv_free_block_cursor_code(c, &code) == 0 && freed < 10) ++freed;
    EXPECT_GE(freed, 1) << "the two statements left cursors behind";
    EXPECT_LT(freed, 10);
    EXPECT_EQ(ipfbv_free_block_cursor_code(c, &code), 1) << "none left";
    // Running again after the cursors are gone shows that the statements open new ones when they
    // need them and that the cached context is still good.
    ASSERT_EQ(ipfbv_run_trigger_code(c, nullptr, t), 0);
    EXPECT_EQ(last_message(), "45");
    // Releasing the form's code closes what is left; the standard cursors follow the
    // connection's end without an error left behind.
    ipfbv_close_std_cursors(c, nullptr, 0);
    ipfbv_close_all_std_cursors(c);
    EXPECT_EQ(caxernerrors(area()), 0);
}

} // namespace

namespace {

// What the debugger names: scanned a character at a time, the prefix in any case; rows made for
// it follow the module's highest number, at most 24 of them, and the 25th name is told.
TEST_F(TriggerCode, TheDebuggersNamesGetRowsAfterTheModulesOwn)
{
    // Stands for the module's own table: one row with the high number 650. The rows made for the
    // debugger have to be numbered after it, from 651 on.
    ipfbv_bind_row stored_row{};
    stored_row.kind = IPFBV_BIND_GLOBAL;
    stored_row.number = 650;
    char stored_name[] = "KEPT";
    stored_row.target = stored_name;
    stored_row.value.buffer = stored_name;
    ipfbv_bind_block stored{1, &stored_row, 650, nullptr};
    code.stored_table = &stored;
    struct reader {
        const char *at;
        // Delivers one character per call and -1 at the end of the text. It goes forward only, so
        // the scan cannot be restarted.
        static int32_t next(void *w)
        {
            auto *r = static_cast<reader *>(w);
            return *r->at ? static_cast<unsigned char>(*r->at++) : -1;
        }
    };
    // The first character is passed separately, as if it had already been read, and the reader
    // begins with the second. The result is the row's number, or the negative status when the name
    // was refused.
    const auto lookup = [&](const char *text, std::string *scanned = nullptr) {
        reader r{text + 1};
        int32_t number = 0;
        char name[61] = {};
        const char *empty = nullptr;
        const int32_t status = ipfbv_debug_bind_lookup(session(), reader::next, &r, text[0], &number, name, &empty);
        if (scanned) *scanned = name;
        EXPECT_STREQ(empty, "");
        return status == 0 ? number : status;
    };
    EXPECT_EQ(lookup("global.kept"), 650) << "the module's own row";
    std::string scanned;
    // Everything up to the second dot belongs to the name, so Global.Mixed is looked up and the
    // rest is left. A second search in capitals must find the same row and not make another.
    EXPECT_EQ(lookup("Global.Mixed.Case+1", &scanned), 651);
    EXPECT_EQ(scanned, "Global.Mixed") << "the scan stops at the second dot";
    EXPECT_EQ(lookup("GLOBAL.MIXED"), 651) << "the same global in another case";
    EXPECT_EQ(lookup("system.no_such_thing"), -49);
    EXPECT_EQ(lookup("system.last_query"), 652);
    // MIXED and last_query already took the first two of the 24 rows, so g3 is the third and gets
    // 653, and g24 is the last with 674.
    for (int i = 3; i <= 24; ++i) EXPECT_EQ(lookup(("global.g" + std::to_string(i)).c_str()), 650 + i);
    f.engine->last_issued = -1;
    EXPECT_EQ(lookup("global.g25"), -49);
    EXPECT_EQ(f.engine->last_issued, 440) << "a name without room is told, not lost";
    EXPECT_EQ(lookup("global.g24"), 674) << "the rows made stay";
    code.stored_table = nullptr;
}

} // namespace

// FIND_ITEM answers from the form code's index of its own form exactly what the form's lookup
// answers (a failed call answers 0): names in other cases, without their block, ambiguous or
// stored in lower case (which no upper-cased search can equal) go to the lookup, and the index
// goes with the code.
TEST_F(TriggerCode, FindItemAnswersAsTheFormsLookupDoes)
{
    // Two blocks with an item of the same name, one item with a name in small letters and two
    // blocks in a ring. An id is the block's position shifted by 16 plus the item's position:
    // AMOUNT is the second item of the second block, 131074.
    iffi_item id{"CUSTOMER_ID", 0, nullptr}, name{"NAME", 0, nullptr};
    iffi_item order{"CUSTOMER_ID", 0, nullptr}, amount{"AMOUNT", 6, nullptr}, lower{"status", 0, nullptr};
    ifbk customers{"CUSTOMERS", 0, 0x100, &id, nullptr}, orders{"ORDERS", 6, 0x100, &order, nullptr};
    id.next = &name, name.next = &id;
    order.next = &amount, amount.next = &lower, lower.next = &order;
    for (iffi_item *i : {&id, &name}) i->iffi_own = &customers;
    for (iffi_item *i : {&order, &amount, &lower}) i->iffi_own = &orders;
    customers.next = &orders, orders.next = &customers;
    iffm form{};
    form.blocks = &customers;
    f.engine->ifgc_cfm = &form;
    // CUSTOMER_ID without a block is ambiguous and gives 0, while ORDERS.CUSTOMER_ID is found. A
    // trailing blank is part of the name and makes it unknown.
    const struct {
        const char *name, *shown;
    } cases[] = {
        {"ORDERS.AMOUNT", "131074"}, {"orders.Amount", "131074"}, {"AMOUNT", "131074"},
        {"ORDERS.AMOUNT ", "0"},      {"CUSTOMERS.NAME", "65538"},  {"ORDERS.CUSTOMER_ID", "131073"},
        {"CUSTOMER_ID", "0"},        {"ORDERS.status", "0"},       {"ORDERS.STATUS", "0"},
        {"ORDERS.NOPE", "0"},
    };
    for (const bool indexed : {false, true}) {
        // The index is used only while the code names the current form as its own. The first round
        // therefore shows the plain lookup's answers and the second the same answers with the
        // index built.
        code.engine_form = indexed ? &form : nullptr;
        for (const auto &k : cases) {
            ASSERT_EQ(run(std::string("DECLARE n NUMBER;\nBEGIN n := MERROW40.FIND_ITEM('") + k.name +
                          "'); MERROW40.MESSAGE(NVL(TO_CHAR(n), 'none')); END;"),
                      0)
                << k.name;
            EXPECT_EQ(last_message(), k.shown) << k.name << (indexed ? " indexed" : "");
        }
        EXPECT_EQ(code.items != nullptr, indexed);
    }
    // Another form current: the code's index is not asked.
    iffm other{};
    // In this form AMOUNT is the first item of the only block, so the answer is 65537. The index
    // of the first form would have said 131074.
    ifbk alone{"ORDERS", 0, 0x100, &amount, nullptr};
    alone.next = &alone;
    other.blocks = &alone;
    f.engine->ifgc_cfm = &other;
    ASSERT_EQ(run("DECLARE n NUMBER;\nBEGIN n := MERROW40.FIND_ITEM('ORDERS.AMOUNT'); "
                  "MERROW40.MESSAGE(NVL(TO_CHAR(n), 'none')); END;"),
              0);
    EXPECT_EQ(last_message(), "65537");
    ipfbv_close_form_code(c);
    EXPECT_EQ(code.items, nullptr);
    f.engine->ifgc_cfm = nullptr;
}

// A form of many items, two of them of one name: the index, whose table grows with them and
// probes past names that share a slot, answers every name as the lookup does, the first of
// the two included.
TEST_F(TriggerCode, FindItemAnswersEveryItemOfAWideBlockAsTheLookupDoes)
{
    constexpr int kItems = 40;
    std::vector<std::string> names;
    // All names are made before any item takes a pointer into them, since a growing vector could
    // move short strings. Item 17 is called I3 a second time, so the name I17 does not exist.
    for (int k = 1; k <= kItems; ++k) names.push_back(k == 17 ? "I3" : "I" + std::to_string(k));
    std::vector<iffi_item> items(kItems);
    ifbk wide{"WIDE", 0, 0x100, &items[0], nullptr};
    wide.next = &wide;
    for (int k = 0; k < kItems; ++k) {
        items[size_t(k)].name = names[size_t(k)].c_str();
        items[size_t(k)].next = &items[size_t((k + 1) % kItems)];
        items[size_t(k)].iffi_own = &wide;
    }
    iffm form{};
    form.blocks = &wide;
    f.engine->ifgc_cfm = &form;
    // Ten names to a run: the answers, each followed by a blank, as one message.
    std::vector<std::string> answers[2];
    for (const bool indexed : {false, true}) {
        code.engine_form = indexed ? &form : nullptr;
        // Asks for the names I1 to I41 in groups of ten, the last of which belongs to no item.
        // Even an id of five digits and a blank for each of ten names fits well into the variable
        // of 190 characters.
        for (int first = 1; first <= kItems + 1; first += 10) {
            std::string program = "DECLARE s VARCHAR2(190);\nBEGIN ";
            for (int k = first; k < first + 10 && k <= kItems + 1; ++k)
                program += "s := s || NVL(TO_CHAR(MERROW40.FIND_ITEM('WIDE.I" + std::to_string(k) + "')), 'none') || ' ';\n";
            program += "MERROW40.MESSAGE(s); END;";
            ASSERT_EQ(run(program), 0) << program;
            std::istringstream shown(last_message());
            for (std::string answer; shown >> answer;) answers[indexed].push_back(answer);
        }
        EXPECT_EQ(code.items != nullptr, indexed);
    }
    ASSERT_EQ(answers[0].size(), size_t(kItems + 1));
    EXPECT_EQ(answers[1], answers[0]);
    // Where a name occurs twice the first item wins, so I3 is the item at position 3 and not the
    // one at 17.
    EXPECT_EQ(answers[0][2], std::to_string(1 << 16 | 3)) << "the first I3";
    EXPECT_EQ(answers[0][16], "0") << "no item is named I17";
    EXPECT_EQ(answers[0][kItems - 1], std::to_string(1 << 16 | kItems));
    ipfbv_close_form_code(c);
    f.engine->ifgc_cfm = nullptr;
}

// Each call's arguments start as new ones: what an earlier call in the same code passed, long
// or short, is not seen again by a later one.
TEST_F(TriggerCode, EachBuiltInCallSeesOnlyItsOwnArguments)
{
    // The pairs are chosen so that leftovers would show: a text followed by null, a long one by a
    // short one, a long one by null, and a short one by a long one. A null here stands for the one
    // result that has to be put together, c and 69 times d.
    const struct {
        const char *statements, *shown;
    } cases[] = {
        {"MERROW40.MESSAGE('first'); MERROW40.MESSAGE(NULL);", ""},
        {"MERROW40.MESSAGE(RPAD('a', 100, 'b')); MERROW40.MESSAGE('z');", "z"},
        {"MERROW40.MESSAGE(RPAD('a', 100, 'b')); MERROW40.MESSAGE(NULL);", ""},
        {"MERROW40.MESSAGE('ab'); MERROW40.MESSAGE(RPAD('c', 70, 'd'));", nullptr},
    };
    for (const auto &k : cases) {
        ASSERT_EQ(run(std::string("BEGIN ") + k.statements + " END;"), 0) << k.statements;
        EXPECT_EQ(last_message(), k.shown ? std::string(k.shown) : "c" + std::string(69, 'd')) << k.statements;
    }
}

// A text argument reaches its built-in whole whatever its length, around the dispatcher's
// one-read buffer too.
TEST_F(TriggerCode, TextArgumentsArriveWholeAtEveryLength)
{
    // The text handed over is one longer than the number, since a z is added: 2, 63, 64, 65 and
    // 151 characters. The z at the end shows a lost last character, and the count of b shows a gap
    // or a repeated piece in the middle.
    for (const int length : {1, 62, 63, 64, 150}) {
        ASSERT_EQ(run("BEGIN MERROW40.MESSAGE(RPAD('a', " + std::to_string(length) + ", 'b') || 'z'); END;"), 0)
            << length;
        EXPECT_EQ(last_message(), "a" + std::string(size_t(length - 1), 'b') + "z") << length;
    }
}
