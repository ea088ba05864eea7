// Resource files: round trip through the object store, the stored header and directory bytes,
// transactions, limits and refused renames.
#include <cstring>
#include <set>
#include <fstream>
#include <iterator>
#include <vector>

#include "rem_file.h"
#include "rem_fixture.h"
#include "rem_internal.h"
#include "ros.h"
#include "win.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, the same
// as an empty file, so a test for which the difference matters has to ask exists() as well.
std::vector<char> slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class ResourceFileTest : public RemTest {
protected:
    // Files are made shared: the store keeps a shared file's uncommitted changes apart from
    // the file until commit, which is what roll back and refused commits rely on.
    rem_resource_file *create(const char *path)
    {
        // The first field is a mask saying which of the others count: 0x01 goes with the path,
        // 0x02 with the write mode and 0x10 with the sharing value at the end. So 0x11 passes path
        // and sharing, and the write mode 0 is not flagged.
        rem_file_request q{0x11, path, 0, nullptr, nullptr, 1};
        return remfcr(ctx, &q);
    }
    rem_resource_file *open(const char *path, int32_t write_mode)
    {
        // With a write mode of 0 the file is read-only, and creating a resource in it is answered
        // with REM_NOT_WRITABLE; tests that change an existing file pass 1.
        rem_file_request q{0x03, path, write_mode, nullptr, nullptr, 0};
        return remfop(ctx, &q);
    }
    // The bytes of one long field of a closed resource file, read straight from the store.
    std::vector<uint8_t> long_field(const char *path, int which)
    {
        // Goes round the resource manager so that the stored format itself is checked. The checks
        // are EXPECT ones because gtest's ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        roi_store *ps = roropn2(ctx, path, nullptr, nullptr, 0, "r", "d", nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(ps, nullptr);
        rosObjMap map{};
        EXPECT_EQ(rorkfd(ctx, ps, 1, "headerfield", &map), 1);
        int32_t lf = static_cast<int32_t>(map.objid);
        // A negative `which` returns the header itself. Otherwise it is an index into the header's
        // table of long field numbers: 0 for the names, 1 for the directory.
        if (which >= 0) {
            uint8_t h[310];
            EXPECT_EQ(rorlrd(ctx, ps, lf, 0, 310, h), 1);
            // Field numbers are four bytes, high byte first, starting at offset 8. For which = 1
            // that is h[12] to h[15], so the bytes 0, 0, 1, 2 would give 258.
            lf = h[8 + 4 * which] << 24 | h[9 + 4 * which] << 16 | h[10 + 4 * which] << 8 | h[11 + 4 * which];
        }
        long length = rorlen(ctx, ps, lf);
        // A zero or negative length becomes an empty vector, and the read is skipped for it.
        std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
        if (!bytes.empty()) {
            EXPECT_EQ(rorlrd(ctx, ps, lf, 0, static_cast<long>(bytes.size()), bytes.data()), 1);
        }
        EXPECT_EQ(rorcls(ctx, ps), 1);
        return bytes;
    }
};

TEST_F(ResourceFileTest, TreesOfSeveralKindsComeBackEqualAfterReopen)
{
    rem_resource_file *f = create("ui.res");
    ASSERT_NE(f, nullptr);
    rem_node *win = remncr(ctx);
    remnss(ctx, win, "title", "Orders", -1, 871);
    remnsuw(ctx, win, "width", 400);
    remnssw(ctx, win, "x", -20);
    rem_node *items = remncl(ctx, win, "children");
    // "@tail" appends a new element and "@last" then addresses it, so the order of these calls
    // decides which element gets the name "ok" with the default mark and which gets "cancel".
    remnct(ctx, items, "@tail");
    remnsc(ctx, items, "@last.name", "ok");
    remnsbo(ctx, items, "@last.default", 1);
    remnct(ctx, items, "@tail");
    remnsc(ctx, items, "@last.name", "cancel");
    rem_node *menu = remncr(ctx);
    remnsb(ctx, menu, "accel", 3, "\x01\x02\x03");
    ASSERT_EQ(remrcr(ctx, f, "main", "window"), 0);
    ASSERT_EQ(remrcr(ctx, f, "main", "menu"), 0);
    ASSERT_EQ(remrsc(ctx, f, "main", "window", win, nullptr), 0);
    ASSERT_EQ(remrsc(ctx, f, "main", "menu", menu, nullptr), 0);
    ASSERT_EQ(remrsd(ctx, f, "main", "window", "The main window"), 0);
    ASSERT_EQ(remfsd(ctx, f, "Order entry screens"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);

    f = open("ui.res", 0);
    ASSERT_NE(f, nullptr);
    int32_t count = 0;
    rem_listing *list = nullptr;
    ASSERT_EQ(remrlst(ctx, f, &count, &list), 0);
    ASSERT_EQ(count, 2);
    std::set<std::string> seen;
    for (int i = 0; i < count; ++i) seen.insert(std::string(list[i].name) + "/" + list[i].type);
    EXPECT_EQ(seen, (std::set<std::string>{"main/window", "main/menu"}));
    remcfr(ctx, list);
    // Ten bytes hold nine characters and the terminator, so both descriptions are expected cut
    // short: "The main window" comes back as "The main " with its trailing blank.
    char desc[10];
    ASSERT_EQ(remrgd(ctx, f, "main", "window", sizeof desc, desc), 0);
    EXPECT_STREQ(desc, "The main ");
    ASSERT_EQ(remfgd(ctx, f, sizeof desc, desc), 0);
    EXPECT_STREQ(desc, "Order ent");

    rem_node *back = remncr(ctx);
    ASSERT_EQ(remrgc(ctx, f, "main", "window", back, "w"), 0) << top_error() << " " << utergpd(ctx);
    ASSERT_EQ(remrgc(ctx, f, "main", "menu", back, "m"), 0);
    // Compares the stream sizes of the two trees, not their contents. The name "w" adds nothing,
    // since the measured node is the start of its stream.
    EXPECT_EQ(remsnps(ctx, back, "w", 0), remsnps(ctx, win, nullptr, 0));
    ut_tkstring t;
    ASSERT_EQ(remngsg(ctx, back, "w.title", &t), 0);
    EXPECT_STREQ(t.text, "Orders");
    EXPECT_EQ(t.charset, 871);
    remcfr(ctx, t.text);
    EXPECT_EQ(remnnc(ctx, back, "w.children"), 2);
    int32_t on = 0;
    EXPECT_EQ(remngbo(ctx, back, "w.children.@first.default", &on), 0);
    EXPECT_EQ(on, 1);
    char blob[3];
    int32_t len;
    ASSERT_EQ(remnlb(ctx, back, "m.accel", 3, &len, blob), 0);
    EXPECT_EQ(std::memcmp(blob, "\x01\x02\x03", 3), 0);

    EXPECT_EQ(remrcr(ctx, f, "other", "window"), REM_NOT_WRITABLE);
    EXPECT_EQ(remrff(ctx, "main", "menu"), f);
    EXPECT_EQ(remrgc(ctx, f, "none", "window", back, "n"), REM_NO_RESOURCE);
    remndy(ctx, win, nullptr);
    remndy(ctx, menu, nullptr);
    remndy(ctx, back, nullptr);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

TEST_F(ResourceFileTest, HeaderAndDirectoryBytes)
{
    rem_resource_file *f = create("h.res");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(remrcr(ctx, f, "ab", "menu"), 0);
    ASSERT_EQ(remrsd(ctx, f, "ab", "menu", "d"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);

    std::vector<uint8_t> h = long_field("h.res", -1);
    ASSERT_EQ(h.size(), 310u);
    EXPECT_EQ(std::memcmp(h.data(), "RESFILE\0", 8), 0);
    EXPECT_EQ(h[48], 0);
    EXPECT_EQ(h[49], 2);  // header field count
    // Fields 0 and 1 are in use; the other eight, bytes 16 to 47, must be zero.
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(h[8 + 4 * i] | h[9 + 4 * i] | h[10 + 4 * i] | h[11 + 4 * i], 0) << i;
    EXPECT_EQ(std::memcmp(h.data() + 306, "US\0", 3), 0);

    std::vector<uint8_t> d = long_field("h.res", 1);
    // The resource took string group 0, so the next free id is 1. After it, name, type and
    // description each follow a tag byte (2, 3, 4) and end in a zero.
    std::vector<uint8_t> want = {0, 0, 0, 1,  // next string group id
                                 0x00, 0x02, 'a', 'b', 0, 0x03, 'm', 'e', 'n', 'u', 0, 0x04, 'd', 0, 0x05};
    // `want` has 19 bytes, so the directory must be 19 + 4 + 11 = 34 long; the four in between are
    // not compared. ASSERT stops the test on another size, since the comparisons below could
    // otherwise run past the end of d.
    ASSERT_EQ(d.size(), want.size() + 4 + 11);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), d.begin()));
    size_t at = want.size() + 4;
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + at, d.end()),
              (std::vector<uint8_t>{0x06, 0, 0, 0, 0, 0x07, 0, 0, 0, 0, 0x01}));
    EXPECT_TRUE(long_field("h.res", 0).empty());  // no node tree was stored: no names
}

TEST_F(ResourceFileTest, NewFileClosedWithoutCommitIsGone)
{
    rem_resource_file *f = create("gone.res");
    ASSERT_NE(f, nullptr);
    // Creating puts the file on disk at once; closing it without a commit still returns 0 but
    // removes it.
    EXPECT_TRUE(exists("gone.res"));
    ASSERT_EQ(remrcr(ctx, f, "a", "window"), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);
    EXPECT_FALSE(exists("gone.res"));
    EXPECT_EQ(open("gone.res", 0), nullptr);
}

TEST_F(ResourceFileTest, RollbackRestoresTheDirectory)
{
    rem_resource_file *f = create("r.res");
    ASSERT_EQ(remrcr(ctx, f, "kept", "window"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remrcr(ctx, f, "dropped", "window"), 0);
    ASSERT_EQ(remrdy(ctx, f, "kept", "window"), 0);
    // One resource added and one destroyed leave the count at 1, the same as after the roll back,
    // so it is the name read below that proves the directory was restored.
    EXPECT_EQ(remrno(ctx, f), 1);
    ASSERT_EQ(remfca(ctx, f), 0);
    EXPECT_EQ(remrno(ctx, f), 1);
    rem_listing l;
    ASSERT_EQ(remrlh(ctx, f, 0, &l, 1), 1);
    EXPECT_STREQ(l.name, "kept");
    EXPECT_EQ(remrcr(ctx, f, "kept", "window"), REM_RESOURCE_EXISTS);
    // The new name and type come before the old ones. Renaming a resource to its own name is
    // refused, as the target exists already.
    EXPECT_EQ(remrrn(ctx, f, "kept", "window", "kept", "window"), REM_RESOURCE_EXISTS);
    EXPECT_EQ(remrrn(ctx, f, "new", "menu", "none", "window"), REM_NO_RESOURCE);
    ASSERT_EQ(remrrn(ctx, f, "new", "menu", "kept", "window"), 0);
    EXPECT_EQ(remrff(ctx, "new", "menu"), f);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

TEST_F(ResourceFileTest, TooManyResourcesRefuseTheCommitAndLeaveTheFileAsItWas)
{
    rem_file_request plain{0x01, "many.res", 0, nullptr, nullptr, 0};
    rem_resource_file *f = remfcr(ctx, &plain);  // the default sharing keeps commits apart too
    ASSERT_EQ(remrcr(ctx, f, "first", "window"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);
    std::vector<char> before = slurp("many.res");

    f = open("many.res", 1);
    ASSERT_NE(f, nullptr);
    // With "first" this makes 4097 resources. Each creation succeeds; it is the commit and the
    // full listing that refuse the number.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(remrcr(ctx, f, ("r" + std::to_string(i)).c_str(), "alert"), 0);
    EXPECT_EQ(remrno(ctx, f), 4097);
    int32_t count;
    rem_listing *none = nullptr;
    // The full listing is refused with 1 and leaves the pointer null, so there is nothing to free.
    // The paged listing still works.
    EXPECT_EQ(remrlst(ctx, f, &count, &none), 1);
    EXPECT_EQ(none, nullptr);
    rem_listing page[3];
    // Of the positions 0 to 4096 just 4095 and 4096 are left from this start, so two entries come
    // back though three would fit.
    EXPECT_EQ(remrlh(ctx, f, 4095, page, 3), 2);
    EXPECT_EQ(remfco(ctx, f), 1);
    ASSERT_EQ(remfcl(ctx, f), 0);
    EXPECT_EQ(slurp("many.res"), before);

    f = open("many.res", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(remrno(ctx, f), 1);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

TEST_F(ResourceFileTest, RefusedRenameLeavesTheFileUsable)
{
    rem_resource_file *f = create("old.res");
    ASSERT_EQ(remfco(ctx, f), 0);
    EXPECT_EQ(remfrn(ctx, f, "no-such-dir/new.res"), 1);
    EXPECT_EQ(top_error(), REM_RENAME_REFUSED);
    ASSERT_EQ(remrcr(ctx, f, "after", "window"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfrn(ctx, f, "moved.res"), 0);
    EXPECT_FALSE(exists("old.res"));
    // f follows the file to its new name, so this resource must land in moved.res beside "after",
    // which makes the 2 counted below.
    ASSERT_EQ(remrcr(ctx, f, "later", "window"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);
    f = open("moved.res", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(remrno(ctx, f), 2);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

TEST_F(ResourceFileTest, OpenRefusals)
{
    rem_file_request q{0, "x.res", 0, nullptr, nullptr, 0};
    EXPECT_EQ(remfop(ctx, &q), nullptr);
    EXPECT_EQ(top_error(), REM_MISSING_FIELD);
    EXPECT_EQ(remfcr(ctx, &q), nullptr);
    // A store that is not a resource file.
    ASSERT_EQ(rorcre(ctx, "plain.st", "qRES", nullptr, 0, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(open("plain.st", 0), nullptr);
    EXPECT_EQ(open("missing.res", 0), nullptr);
}

}  // namespace

namespace {

// The one message box shown since the list was cleared, as "title: text".
std::string shown_box()
{
    // Another count comes back as text, so a failed comparison shows how many boxes there were,
    // and no title is read from an absent box.
    if (win_message_box_count() != 1) return "boxes shown: " + std::to_string(win_message_box_count());
    const char *title = nullptr;
    const char *text = win_message_box_text(0, &title);
    return std::string(title) + ": " + text;
}

// The look that reads a file's header alone answers as an open would, and gives the same
// errors: a committed resource file, an empty new one, a store of another kind, a text file,
// no file and no path.
TEST_F(ResourceFileTest, WhetherAFileOpensIsAnsweredAsOpenAnswersIt)
{
    rem_resource_file *full = create("full.res");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(remrcr(ctx, full, "ab", "menu"), 0);
    ASSERT_EQ(remfco(ctx, full), 0);
    ASSERT_EQ(remfcl(ctx, full), 0);
    rem_resource_file *empty = create("empty.res");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(remfco(ctx, empty), 0);
    ASSERT_EQ(remfcl(ctx, empty), 0);
    ASSERT_EQ(rorcre(ctx, "plain.st", "qRES", nullptr, 0, 0, 0, 0, 0, nullptr), 1);
    std::ofstream("text.res") << "not a store\n";
    // 0x13 also flags the sharing value, here 0. The last two cases are the two ways for a path to
    // be missing: filled in but not flagged, and flagged but null.
    struct Case {
        uint32_t mask;
        const char *path;
        int32_t opens;
    } cases[] = {
        {0x03, "full.res", 1}, {0x03, "empty.res", 1}, {0x13, "full.res", 1}, {0x03, "plain.st", 0},
        {0x03, "text.res", 0}, {0x03, "missing.res", 0}, {0x00, "full.res", 0}, {0x03, nullptr, 0},
    };
    for (const Case &c : cases) {
        const rem_file_request q{c.mask, c.path, 0, nullptr, nullptr, 0};
        // The error stack is not emptied between the calls, so errors are counted as growth: from
        // depth 3 to 5 is 2 errors. The top error is read only if the depth grew, since otherwise
        // it would be a frame left by an earlier case.
        const int32_t before_open = uterde(ctx);
        rem_resource_file *f = remfop(ctx, &q);
        const int32_t open_errors = uterde(ctx) - before_open, open_error = open_errors > 0 ? top_error() : 0;
        EXPECT_EQ(f != nullptr, c.opens == 1) << (c.path ? c.path : "no path");
        if (f)
            EXPECT_EQ(remfcl(ctx, f), 0);
        const int32_t before_look = uterde(ctx);
        EXPECT_EQ(rem_file_opens(ctx, &q), c.opens) << (c.path ? c.path : "no path");
        EXPECT_EQ(uterde(ctx) - before_look, open_errors) << (c.path ? c.path : "no path");
        if (open_errors > 0)
            EXPECT_EQ(top_error(), open_error) << (c.path ? c.path : "no path");
    }
    // The look leaves the file as it was: it opens, for writing too, with its resource.
    rem_file_request q{0x03, "full.res", 1, nullptr, nullptr, 0};
    EXPECT_EQ(rem_file_opens(ctx, &q), 1);
    rem_resource_file *again = remfop(ctx, &q);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(rem_dir_find(again, "ab", "menu"), nullptr);
    EXPECT_EQ(remfcl(ctx, again), 0);
}

TEST_F(ResourceFileTest, CopyMovesTheFileToTheCopy)
{
    rem_resource_file *f = create("orig.res");
    ASSERT_EQ(remrcr(ctx, f, "a", "window"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    win_message_box_clear();
    EXPECT_EQ(remfcpy(ctx, f, "no-such-dir/copy.res"), -2);
    EXPECT_EQ(shown_box(), "RM Error: Open failed on no-such-dir/copy.res \n");
    EXPECT_EQ(top_error(), 1001);
    // From here on f stands for copy.res: "b" is committed there, so orig.res is left with 1
    // resource and copy.res has 2.
    ASSERT_EQ(remfcpy(ctx, f, "copy.res"), 0);
    ASSERT_EQ(remrcr(ctx, f, "b", "window"), 0);
    ASSERT_EQ(remfco(ctx, f), 0);
    ASSERT_EQ(remfcl(ctx, f), 0);
    f = open("orig.res", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(remrno(ctx, f), 1);
    EXPECT_EQ(remfcl(ctx, f), 0);
    f = open("copy.res", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(remrno(ctx, f), 2);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

TEST_F(ResourceFileTest, PlainFileCopy)
{
    { std::ofstream("empty"); }
    EXPECT_EQ(sremfcp(ctx, "empty", "empty.copy"), 0);
    EXPECT_TRUE(exists("empty.copy"));
    EXPECT_TRUE(slurp("empty.copy").empty());
    std::string big(5000, 'z');
    { std::ofstream("big") << big; }
    EXPECT_EQ(sremfcp(ctx, "big", "big.copy"), 0);
    EXPECT_EQ(slurp("big.copy"), slurp("big"));
    win_message_box_clear();
    EXPECT_EQ(sremfcp(ctx, "missing", "x"), 1001);
    EXPECT_EQ(shown_box(), "RM Error: Open failed on missing \n");
}

}  // namespace

namespace {

// Where a resource's tree is placed: the last word of the path below the node the words
// before it name, which must exist; list words put it at the front, at the end or in place
// of a numbered element; a named child is read afresh.
TEST_F(ResourceFileTest, ResourcesArePlacedByTheirPath)
{
    rem_resource_file *f = create("place.res");
    ASSERT_NE(f, nullptr);
    rem_node *tree = remncr(ctx);
    remnsu1(ctx, tree, "v", 9);
    ASSERT_EQ(remrcr(ctx, f, "nine", "value"), 0);
    // The path "v" stores the number node alone, not the root around it, so the resource can be
    // placed wherever a single value fits.
    ASSERT_EQ(remrsc(ctx, f, "nine", "value", tree, "v"), 0);
    remndy(ctx, tree, nullptr);

    rem_node *root = remncr(ctx);
    EXPECT_EQ(remrgc(ctx, f, "nine", "value", root, "missing.v"), REM_BAD_PATH);
    EXPECT_EQ(remnfd(ctx, root, "missing"), nullptr);
    EXPECT_EQ(remnnc(ctx, root, nullptr), 0);
    EXPECT_EQ(remrgc(ctx, f, "nine", "value", root, "v."), REM_BAD_PATH);

    rem_node *list = remncl(ctx, root, "l");
    rem_node *one = remnsu1(ctx, list, "@tail", 1);
    remnsu1(ctx, list, "@tail", 2);
    ASSERT_EQ(remrgc(ctx, f, "nine", "value", root, "l.@head"), 0);
    ASSERT_EQ(remrgc(ctx, f, "nine", "value", root, "l.@tail"), 0);
    auto values = [&] {
        std::vector<int> v;
        for (rem_node *n = remnfd(ctx, list, "@first"); n; n = remnfd(ctx, n, "@next")) {
            uint8_t b = 0;
            remngu1(ctx, n, nullptr, &b);
            v.push_back(b);
        }
        return v;
    };
    EXPECT_EQ(values(), (std::vector<int>{9, 1, 2, 9}));
    std::string id = std::to_string(one->id);
    // The element with that id is replaced in place: 9, 1, 2, 9 becomes 9, 9, 2, 9. `one` must not
    // be used after this, as its node gave way to the new one.
    ASSERT_EQ(remrgc(ctx, f, "nine", "value", root, ("l." + id).c_str()), 0);
    EXPECT_EQ(values(), (std::vector<int>{9, 9, 2, 9}));
    // A number that matches no element and a word that is neither a number nor a list word get
    // different errors, and both leave the four elements alone.
    EXPECT_EQ(remrgc(ctx, f, "nine", "value", root, "l.999999"), REM_NO_NODE);
    EXPECT_EQ(remrgc(ctx, f, "nine", "value", root, "l.x"), REM_BAD_PATH);
    EXPECT_EQ(values().size(), 4u);

    // Read into a root itself, only a plain node is taken.
    rem_node *bare = remncr(ctx);
    // "nine" holds a bare number, which cannot become a root, so the read fails and the root stays
    // a plain node.
    EXPECT_EQ(remrgc(ctx, f, "nine", "value", bare, nullptr), 1);
    EXPECT_EQ(remnty(ctx, bare, nullptr), REM_PLAIN);
    remnsu1(ctx, bare, "x", 1);
    ASSERT_EQ(remrcr(ctx, f, "tree", "value"), 0);
    ASSERT_EQ(remrsc(ctx, f, "tree", "value", bare, nullptr), 0);
    // Read into the root, the resource replaces what was there: "x" appears and the list "l" is
    // gone, so `list` must not be used from here on.
    ASSERT_EQ(remrgc(ctx, f, "tree", "value", root, nullptr), 0);
    EXPECT_EQ(remnty(ctx, root, "x"), REM_U1);
    EXPECT_EQ(remnfd(ctx, root, "l"), nullptr);
    EXPECT_EQ(remrgc(ctx, f, "tree", "value", nullptr, nullptr), REM_NO_NODE);
    remndy(ctx, bare, nullptr);

    // A named child read twice is there once, with the resource's value.
    remnct(ctx, root, "p");
    // Starts with a different kind and value, so the REM_U1 below shows that the old child was
    // replaced and not kept.
    remnsu2(ctx, root, "p.v", 300);
    ASSERT_EQ(remrgc(ctx, f, "nine", "value", root, "p.v"), 0);
    ASSERT_EQ(remrgc(ctx, f, "nine", "value", root, "p.v"), 0);
    EXPECT_EQ(remnnc(ctx, root, "p"), 1);
    EXPECT_EQ(remnty(ctx, root, "p.v"), REM_U1);
    remndy(ctx, root, nullptr);
    EXPECT_EQ(remfcl(ctx, f), 0);
}

}  // namespace
