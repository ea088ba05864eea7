// Status words (merging, toolkit failures, message names and texts) and the class lattice.
#include <cstdlib>
#include <cstring>

#include "object_fixture.h"

// Feeds tables of status words and expected results to the status functions, then checks messages,
// the error hook, class relations, object creation, names and clearing on objects made through the
// fixture's context. The StatusWords tests need no context. The ObjectModel tests share the
// fixture's ctx, and what they set in it, such as the message loader, the hook or the charset,
// must be in place before the call that depends on it. Objects are destroyed through the context
// that made them before the fixture tears that context down.
TEST(StatusWords, MergingKeepsTheFirstMessageAndRaisesTheSeverity) {
    struct step { vg_status in, expect; };
    const struct { const char *name; std::vector<step> steps; } cases[] = {
        {"first into empty", {{0x5FFF0065u, 0x5FFF0065u}}},
        {"error raises", {{0x5FFF0065u, 0x5FFF0065u}, {0x9FFF044Du, 0xBFFF0065u}}},
        {"warning into error sets bit 29 only", {{0x9FFF044Du, 0x9FFF044Du}, {0x5FFF0065u, 0xBFFF044Du}}},
        {"fatal raises", {{0x5FFF0067u, 0x5FFF0067u}, {0xDFFF06A5u, 0xFFFF0067u}}},
        {"zero leaves it", {{0x5FFF0067u, 0x5FFF0067u}, {0, 0x5FFF0067u}}},
    };
    for (const auto &c : cases) {
        vg_status acc = 0;
        // The accumulator carries over from step to step. The top two bits are the severity and
        // the low half is the message: 0x5FFF0065 followed by 0x9FFF044D gives 0xBFFF0065, which
        // is message 0x65 kept, severity raised from 01 to 10, and bit 29 set to mark the merge.
        for (const step &s : c.steps) {
            vgehfk(&acc, s.in);
            EXPECT_EQ(acc, s.expect) << c.name;
        }
    }
}

TEST(StatusWords, ToolkitFailureBecomesAnErrorOrStaysFatal) {
    // A zero status takes message 0x44D as an error. A nonzero one keeps its own message and is
    // merged with an error, so 0x9FFF03EA gains bit 29 although its severity is unchanged, and
    // 0xDFFF06A5 stays fatal. The return value is 1 just for the fatal row.
    const struct { vg_status in, out; int fatal; } cases[] = {
        {0, 0x9FFF044Du, 0},
        {0x5FFF0067u, 0xBFFF0067u, 0},
        {0x9FFF03EAu, 0xBFFF03EAu, 0},
        {0xDFFF06A5u, 0xFFFF06A5u, 1},
    };
    for (const auto &c : cases) {
        vg_status s = c.in;
        EXPECT_EQ(vgetk(nullptr, &s), c.fatal);
        EXPECT_EQ(s, c.out);
    }
}

TEST(StatusWords, MessageNamesDependOnSeverity) {
    // The same number can have a name at one severity and none at another: 0x3EB is named as an
    // error but not as a warning, 0xCD the other way round, while 0x44D has one name for both.
    const struct { vg_status status; const char *name; } cases[] = {
        {0x5FFF00CDu, "vgecnocp"}, {0x5FFF013Au, "vgein1tx"}, {0x5FFF044Du, "vgegtlkt"},
        {0x9FFF044Du, "vgegtlkt"}, {0x9FFF03EBu, "vgeirdc"},  {0x5FFF03EBu, nullptr},
        {0x9FFF02BDu, "vgeicgmi"}, {0x9FFF0321u, "vgeifile"}, {0xDFFF06A6u, "vgeimem"},
        {0x9FFF0762u, "vgeicgme"}, {0x5FFF0065u, nullptr},    {0x9FFF00CDu, nullptr},
        // The metafile reader's and writer's own: bad alignment, height and extent; a face the
        // font list lacks, too many colours or faces for a picture.
        {0x9FFF02CDu, "vgeicgmi"}, {0x9FFF02CEu, "vgeicgmi"}, {0x9FFF02CFu, "vgeicgmi"},
        {0xDFFF0714u, "vgeicgme"}, {0xDFFF0715u, "vgeicgme"}, {0xDFFF0716u, "vgeicgme"},
    };
    for (const auto &c : cases) {
        const char *name = vge_message_name(c.status);
        if (c.name)
            EXPECT_STREQ(name, c.name) << std::hex << c.status;
        else
            EXPECT_EQ(name, nullptr) << std::hex << c.status;
    }
}

namespace {
vg_status loader(void *host, const char *name, char **text) {
    if (std::strcmp(name, "vgegtlkt") != 0)
        return VG_RESOURCE_FAILED;
    // Counted after the name check, so a lookup that is refused does not show in the total.
    ++*static_cast<int *>(host);
    *text = strdup("A call of the toolkit failed.");
    return 0;
}
} // namespace

TEST_F(ObjectModel, MessageTextsAndTheirFormattedForm) {
    int loads = 0;
    ctx.message_loader = loader;
    ctx.message_host = &loads;
    char buffer[64];
    // The filler makes an untouched buffer recognisable: a status without a message name must
    // return 0 and write nothing.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(vgefms(&ctx, 0x5FFF0065u, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(vgeums(&ctx, 0x5FFF03EBu, buffer, sizeof buffer), 0);

    // The number in the prefix is the low half of the status in decimal: 0x044D is 1101.
    EXPECT_EQ(vgefms(&ctx, 0x9FFF044Du, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "HFK-1101: A call of the toolkit failed.");
    // This status has a name, vgeirdc, but the loader refuses it. The call still returns 1 and
    // delivers the placeholder.
    EXPECT_EQ(vgeums(&ctx, 0x9FFF03EBu, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "<Message not found>");
    // The size includes the terminator, so 8 bytes hold the seven characters "A call " and a zero.
    EXPECT_EQ(vgeums(&ctx, 0x9FFF044Du, buffer, 8), 1);
    EXPECT_STREQ(buffer, "A call ");
    EXPECT_EQ(loads, 2);
}

TEST_F(ObjectModel, ErrorHookSeesNonzeroStatusesOnly) {
    // Static because the hook is a plain function pointer and its lambda can capture nothing. The
    // value to return travels through error_hook_data instead.
    static vg_status seen;
    ctx.error_hook = [](vg_status s, void *data) {
        seen = s;
        return *static_cast<int *>(data);
    };
    int answer = 7;
    ctx.error_hook_data = &answer;
    // A marker different from 0: had the hook been called for the zero status, seen would now be
    // 0.
    seen = 1;
    EXPECT_EQ(vgeerh(&ctx, 0), 0);
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(vgeerh(&ctx, VG_EXPORT_SELECTION), 7);
    EXPECT_EQ(seen, VG_EXPORT_SELECTION);
}

TEST_F(ObjectModel, ClassLattice) {
    // A class counts as its own superior, as in {2, 2, 1}, but class 0 does not, neither over 5
    // nor over itself.
    const struct { int a, b, sup; } sups[] = {{2, 2, 1}, {1, 5, 1}, {2, 5, 0}, {0, 5, 0}, {0, 0, 0}, {1, 9, 1}, {8, 8, 1}};
    for (const auto &c : sups)
        EXPECT_EQ(vglsup(&ctx, c.a, c.b), c.sup) << c.a << " " << c.b;
    // The nearest shared ancestor: 3 and 5 meet in 1, whereas 2 and 3 meet only in 0. The value
    // 0x108 gives the same answer as its low byte, 8.
    const struct { int a, b, common; } csus[] = {{3, 5, 1}, {1, 3, 1}, {3, 1, 1}, {2, 3, 0}, {4, 4, 4}, {4, 9, 0}, {0x108, 8, 8}};
    for (const auto &c : csus) {
        // Preset to a value that is no class, so a call that leaves the result unwritten fails the
        // comparison.
        uint8_t r = 99;
        EXPECT_EQ(vglcsu(&ctx, &r, c.a, c.b), 0u);
        EXPECT_EQ(r, c.common) << c.a << " " << c.b;
    }
}

TEST_F(ObjectModel, ClassTableRowsMatchTheirStoredSizes) {
    const char *names[] = {"vgob", "vgoh", "vgog", "vgoa", "vgoi", "vgol", "vgoo", "vgop", "vgor", "vgot", "vgos"};
    const uint32_t stored[] = {16, 30, 25, 52, 53, 47, 54, 39, 46, 61, 40};
    const uint8_t parents[] = {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < VG_CLASS_COUNT; ++i) {
        EXPECT_STREQ(hfkast[i].name, names[i]);
        EXPECT_EQ(hfkast[i].stored_size, stored[i]);
        // The parent sits in the low byte and the class's own number in the next: class 8 under
        // parent 1 gives 0x0801.
        EXPECT_EQ(hfkast[i].parent_and_id, uint32_t(parents[i]) | uint32_t(i) << 8);
        EXPECT_EQ(hfkast[i].dependency, nullptr);
    }
}

TEST_F(ObjectModel, EmptySlotIsSuccessWithoutEffect) {
    auto r = record_of<vgob_record>(VG_CLASS_BASE);
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    // Starts at a real object, so the null below proves that the call clears the result even where
    // the class has no hit test.
    vg_object *hit = o;
    const vg_point p{1, 1};
    const vg_tolerance t{1, 1};
    EXPECT_EQ(vg_hit_inside(&ctx, o, &p, &t, &hit), 0u);
    EXPECT_EQ(hit, nullptr);
    EXPECT_EQ(vg_boxes(&ctx, o, 3), 0u);
    EXPECT_EQ(o->user_number, -1);
    // Both stale marks are still set after the vg_boxes call, since nothing was computed for this
    // class.
    EXPECT_EQ(o->flags, VG_FLAG_GEOMETRY_STALE | VG_FLAG_DRAWN_STALE);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

TEST_F(ObjectModel, CreateWithoutClassAllocatesNothing) {
    vgob_record r{};
    // A nonnull start value shows that a refused creation resets the caller's pointer.
    vg_object *o = reinterpret_cast<vg_object *>(&r);
    EXPECT_EQ(vg_create(&ctx, &o, &r), VG_NO_CLASS);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(counter.live, 0);
}

TEST_F(ObjectModel, NameIsMeasuredCopiedAndGotAsAFreshCopy) {
    auto r = record_of<vgob_record>(VG_CLASS_BASE);
    char name[] = "frame";
    r.mask |= 0x1;
    // The length 99 and charset 7 are deliberately wrong. Creation measures the text, writes 5
    // back into the record, and takes the charset from the context.
    r.name = {name, 99, 7};
    ctx.charset = 871;
    vg_object *o = make(&r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(r.name.length, 5);
    ASSERT_NE(o->name, nullptr);
    EXPECT_NE(o->name->text, name);
    EXPECT_EQ(o->name->charset, 871u);
    vgob_record g{};
    g.mask = 0x1 | 0x2000 | 0x4000 | 0x100;
    EXPECT_EQ(vg_get(&ctx, o, &g, 0), 0u);
    EXPECT_STREQ(g.name.text, "frame");
    EXPECT_EQ(g.flag[0], 0);
    // Length -1 and charset 0 still match the stored five characters in charset 871.
    vg_string same{name, -1, 0};
    EXPECT_EQ(vgobneq(&ctx, o, &same), 1);
    EXPECT_EQ(vgobcf(&ctx, &g), 0u);
    EXPECT_EQ(g.name.text, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(vgobmu(&ctx, o, &size, 8), 0u);
    // The name counts without its terminator, and the sum is rounded up to a multiple of 8.
    EXPECT_EQ(size, (sizeof(vg_object) + sizeof(vg_string) + 5 + 7) & ~7u);
    EXPECT_EQ(vg_destroy(&ctx, o), 0u);
}

// A new object starts cleared whoever hands out its block: the object model clears it itself
// unless the context says its allocator already does, and a pool context derived from such a
// context carves uncleared room, so it never inherits the claim.
TEST_F(ObjectModel, NewObjectStartsClearedWhateverItsAllocatorHandsOut) {
    struct host {
        graphics_context inner;
        bool clears;
    };
    auto filled = [](void *u, void **out, size_t n) -> uint32_t {
        auto *h = static_cast<host *>(u);
        const uint32_t status = h->inner.allocate(h->inner.user_data, out, n);
        // Overwrites whatever the inner allocator returned, so that leftover zeros cannot hide a
        // field the object model failed to clear. A failed allocation leaves nothing to fill.
        if (*out)
            std::memset(*out, h->clears ? 0 : 0xA5, n);
        return status;
    };
    auto release = [](void *u, void *b) {
        auto *h = static_cast<host *>(u);
        h->inner.release(h->inner.user_data, b);
    };
    const struct { const char *name; bool clears; uint8_t claimed; } cases[] = {
        {"allocator leaves its bytes, no claim", false, 0},
        {"allocator clears, claimed", true, 1},
    };
    for (const auto &c : cases) {
        // Takes the original functions and user data from ctx, not from over, whose functions are
        // replaced below; otherwise filled would call itself.
        host h{ctx.util, c.clears};
        vg_context over = ctx;
        over.util.allocate = filled;
        over.util.release = release;
        over.util.user_data = &h;
        over.util.allocate_clears = c.claimed;
        // A text object has fields beyond the common part, so line_count shows that the whole
        // block is cleared.
        auto r = record_of<vgot_record>(VG_CLASS_TEXT);
        vg_object *o = nullptr;
        ASSERT_EQ(vg_create(&over, &o, &r) & 0xC0000000u, 0u) << c.name;
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_EQ(o->parent, nullptr) << c.name;
        EXPECT_EQ(o->dependencies, nullptr) << c.name;
        EXPECT_EQ(o->name, nullptr) << c.name;
        EXPECT_EQ(o->application_handle, 0u) << c.name;
        const auto *t = reinterpret_cast<const vg_text_object *>(o);
        EXPECT_EQ(t->line_count, 0u) << c.name;
        EXPECT_EQ(vg_destroy(&over, o), 0u) << c.name;
    }
    vg_context claimed = ctx;
    claimed.util.allocate_clears = 1;
    pool p(&claimed);
    EXPECT_EQ(p.ctx.util.allocate_clears, 0) << "a pool's room is carved, not cleared";
}
