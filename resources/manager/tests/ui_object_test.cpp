// The UI-object layer over a running headless toolkit: the class registry and name
// registries, the loader's rules for missing and old keys, geometry units, menus, palettes
// and fonts, the OLE and VBX serializers, and loads that fail at each allocation in turn.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rem_ui.h"
#include "temporary_folder.h"
#include "ut_error.h"

namespace {

// Allocations of the resource manager, counted; the one numbered `refuse_at` (from 1) fails.
struct counted {
    // live is the number of blocks handed out and not yet freed, and calls counts the requests,
    // refused ones included. With refuse_at at 0 nothing is refused, because calls is already at
    // least 1 when the two are compared.
    int live = 0, calls = 0, refuse_at = 0;
    static void *alloc(void *user, size_t size)
    {
        auto *self = static_cast<counted *>(user);
        // A refused request raises calls but not live, since no block was handed out.
        if (++self->calls == self->refuse_at) return nullptr;
        ++self->live;
        return std::malloc(size);
    }
    // Resizing changes neither count and is never refused, so refuse_at numbers only the calls to
    // alloc.
    static void *realloc(void *, void *block, size_t size) { return std::realloc(block, size); }
    static void free(void *user, void *block)
    {
        // Freeing null is allowed and must not lower the count.
        if (block) --static_cast<counted *>(user)->live;
        std::free(block);
    }
};

// The result points at the caller's characters and copies nothing, so the argument has to outlive
// it.
ui_string text(const char *t)
{
    return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0};
}

// Gives each test a running toolkit with the resource manager on top, an empty node tree in root
// and a dialog to load views into. The resource manager allocates through memory, so a test can
// count its blocks or make a request fail.
class UiObjects : public ::testing::Test {
protected:
    ut_context *ctx = nullptr;
    counted memory;
    ui_window *window = nullptr;
    rem_node *root = nullptr;

    // The layers start from the bottom up: context, toolkit, resource manager, its UI part, the
    // class registrations. A failed ASSERT leaves only this function, so the caller carries on.
    void start(int32_t name_mode, int32_t save_private = 0, int32_t design = 2)
    {
        ctx = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(ctx, nullptr), 0);
        ui_ws_attrs ws{};
        ASSERT_EQ(uiwsst(ctx, &ws), 0);
        rem_startup s{};
        s.mask = 0x01 | 0x08 | 0x10 | 0x40;
        // The manager keeps using this counter until remsd, so it has to be a member and not a
        // local. Its counts also run on across restart().
        s.allocator_context = &memory;
        s.allocate = counted::alloc;
        s.reallocate = counted::realloc;
        s.free = counted::free;
        s.name_mode = name_mode;
        s.save_private = save_private;
        s.design_layout = design;
        ASSERT_EQ(remsu(ctx, &s), 0);
        ASSERT_EQ(remusu(ctx), 0);
        ASSERT_EQ(remucsi(ctx), 0);
        root = remncr(ctx);
        window = uiwnzCreateDialog(ctx, "test", 300, 200);
        ASSERT_NE(window, nullptr);
    }
    void SetUp() override { start(0); }
    // Undoes start() in reverse order. The window and the tree go first, while the layers that own
    // them still run, and the context goes last.
    void TearDown() override
    {
        if (window) uiwnd(ctx, window);
        remndy(ctx, root, "");
        remusd(ctx);
        remsd(ctx);
        uiwssh(ctx);
        uiapsh(ctx);
        EXPECT_EQ(utcnd(ctx), 0);
    }
    // Changes start-up settings in the middle of a test. The views, nodes and windows from before
    // are gone afterwards, so a test has to make its own again.
    void restart(int32_t name_mode, int32_t save_private = 0, int32_t design = 2)
    {
        TearDown();
        // If the new start fails before it makes a window, the later TearDown must not destroy the
        // old one a second time.
        window = nullptr;
        start(name_mode, save_private, design);
    }
    ui_view *content() { return uiwngc(ctx, window); }
    // Gives 0 when no error is recorded, so it can be printed after any failed check.
    int32_t top_error() { return uterde(ctx) > 0 ? utergcd(ctx) : 0; }
    // Makes a plain view under parent and hands it to uivwmp. The mask says which fields of the
    // record count, so one that is set without its bit is ignored.
    ui_view *drawn(ui_view *parent, int16_t x = 10, int16_t y = 10, int16_t w = 40, int16_t h = 20)
    {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10;
        a.x = x;
        a.y = y;
        a.width = w;
        a.height = h;
        ui_drawn_attrs d{};
        ui_view *v = uidnc(ctx, parent, &a, &d);
        EXPECT_NE(v, nullptr);
        uivwmp(ctx, v);
        return v;
    }
    // A view node with the given "type" and generic keys set by the caller.
    rem_node *view_node(const char *path, const char *type)
    {
        rem_node *n = remnct(ctx, root, path);
        remnsc(ctx, n, "type", type);
        // Present even when it stays empty, because the loader refuses a view node without
        // "genattrs".
        remnct(ctx, n, "genattrs");
        return n;
    }
    // The text comes from the resource manager and has to be given back with remcfr, so it is
    // copied by its length first.
    std::string class_name(ui_view *v)
    {
        ui_string name{};
        EXPECT_EQ(remuvcn(ctx, uivwgc(ctx, v), &name), 0);
        std::string s(name.text, size_t(name.length));
        remcfr(ctx, name.text);
        return s;
    }
};

TEST_F(UiObjects, RegistryKeepsPartialRegistrationsAndComparesWholeNames)
{
    ui_string name = text("custom");
    rem_class_registration first{};
    // Only the fields chosen by the mask are registered. The second call, with another bit, adds
    // post_load and must leave save_view from the first one alone.
    first.mask = 0x01;
    first.save_view = remudsv;
    ASSERT_EQ(remucss(ctx, &name, &first), 0);
    rem_class_registration hook{};
    hook.mask = 0x08;
    hook.post_load = [](ut_context *, ui_view *, rem_node *, const char *) -> int32_t { return 0; };
    ASSERT_EQ(remucss(ctx, &name, &hook), 0);
    rem_class_registration got{};
    got.mask = 0xFF;
    ASSERT_EQ(remucsg(ctx, &name, &got), 0);
    EXPECT_EQ(got.save_view, remudsv);
    EXPECT_NE(got.post_load, nullptr);

    // "poplistU" lands in the bucket of "poplist" ('U' is 85, a multiple of 17): a compare over
    // the registered length alone would take it for the pop list.
    for (const char *unknown : {"poplistU", "poplis", "nosuchclass"}) {
        ui_string n = text(unknown);
        rem_class_registration r{};
        r.mask = 0xFF;
        // The record is filled with leftovers on purpose: a failed lookup has to clear them, or a
        // caller could call a stale function pointer.
        r.save_view = remudsv;
        r.size = 99;
        EXPECT_EQ(remucsg(ctx, &n, &r), REM_CLASS_UNREGISTERED) << unknown;
        EXPECT_EQ(r.save_view, nullptr) << unknown;
        EXPECT_EQ(r.size, 0) << unknown;
        EXPECT_EQ(r.mask, 0u) << unknown;
    }
    ui_string poplist = text("poplist");
    rem_class_registration p{};
    p.mask = 0x04;
    // A class that the test did not register: remucsi in start() supplies the built-in ones.
    EXPECT_EQ(remucsg(ctx, &poplist, &p), 0);
    EXPECT_EQ(p.load_view, remuolv);
}

TEST_F(UiObjects, OwnNamesFindViewsBelowTheGivenViewInItsWindowOnly)
{
    // "ok" lies two levels below the dialog, so finding it from there needs a search of the whole
    // subtree and not only of the direct children.
    ui_view *dialog = drawn(content(), 0, 0, 200, 150);
    ui_view *group = drawn(dialog);
    ui_view *ok = drawn(group);
    ui_view *first = drawn(dialog), *second = drawn(dialog);
    remuvsn(ctx, ok, "ok");
    remuvsn(ctx, first, "twin");
    remuvsn(ctx, second, "twin");
    EXPECT_EQ(remuvf(ctx, dialog, "ok"), ok);
    // Two views may carry the same name; the lookup gives the second, which was both made and
    // named last.
    EXPECT_EQ(remuvf(ctx, dialog, "twin"), second);
    char buffer[40];
    remuvgn(ctx, first, buffer);
    EXPECT_STREQ(buffer, "twin");

    ui_window *other = uiwnzCreateDialog(ctx, "other", 100, 100);
    ui_view *elsewhere = drawn(uiwngc(ctx, other));
    remuvsn(ctx, elsewhere, "elsewhere");
    // The search stays in the window of the view it is given. The same name is found when it
    // starts from the other window's content.
    EXPECT_EQ(remuvf(ctx, dialog, "elsewhere"), nullptr);
    EXPECT_EQ(remuvf(ctx, uiwngc(ctx, other), "elsewhere"), elsewhere);

    const std::string long_name(40, 'n');
    remuvsn(ctx, group, long_name.c_str());
    remuvgn(ctx, group, buffer);
    // Names are cut to 33 characters, which with the final null still fit the 40-byte buffer. The
    // view is then found under the cut name.
    EXPECT_EQ(std::string(buffer), long_name.substr(0, 33));
    EXPECT_EQ(remuvf(ctx, dialog, long_name.substr(0, 33).c_str()), group);

    // Dropping the dialog's names also drops those of the views below it, at every depth tested
    // here.
    remuvdp(ctx, dialog);
    EXPECT_EQ(remuvf(ctx, dialog, "ok"), nullptr);
    EXPECT_EQ(remuvf(ctx, dialog, "twin"), nullptr);

    remuwsn(ctx, window, "main");
    // Window names, unlike view names, have a single holder. The second window takes "main" over
    // and the first is left without a name.
    remuwsn(ctx, other, "main");
    EXPECT_EQ(remuwfd(ctx, "main"), other);
    remuwgn(ctx, window, buffer);
    EXPECT_STREQ(buffer, "");
    remuwdp(ctx, other);
    // When the holder gives the name up, it does not return to the window that had it before.
    EXPECT_EQ(remuwfd(ctx, "main"), nullptr);
    uiwnd(ctx, other);
}

TEST_F(UiObjects, UnregisteredEventNameIsBoundToNullAndRebindsLater)
{
    view_node("v", "drawn");
    remnsc(ctx, root, "v.eventprocname", "on_click");
    ui_view *v = nullptr;
    // An event name that nobody has registered does not fail the load; the view just has no
    // procedure for it yet.
    ASSERT_EQ(remuvld(ctx, &v, content(), root, "v"), 0);
    EXPECT_EQ(remggep(ctx, "on_click"), nullptr);
    ui_event_callback cb = [](ut_context *, ui_event *, void *) { return 0; };
    rem_procedure_name pair{"on_click", cb};
    remuer(ctx, &pair, 1);
    EXPECT_EQ(remggep(ctx, "on_click"), cb);
    EXPECT_STREQ(remggpn(ctx, cb), "on_click");
    // The tree is loaded a second time because the lookup by name happens during a load. The first
    // view was loaded before the name was registered.
    ui_view *again = nullptr;
    ASSERT_EQ(remuvld(ctx, &again, content(), root, "v"), 0);
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(ctx, again, &a), 0);
    EXPECT_EQ(a.callback, cb);
    // Saved again, the view carries the name; a view without a registered procedure does not.
    ASSERT_EQ(remuvsv(ctx, again, root, "saved"), 0);
    int32_t length;
    EXPECT_EQ(remngcl(ctx, root, "saved.eventprocname", &length), 0);
    // The view from drawn() has no registered procedure, so the key is left out altogether and not
    // written empty.
    ASSERT_EQ(remuvsv(ctx, drawn(content()), root, "plain"), 0);
    EXPECT_EQ(remnfd(ctx, root, "plain.eventprocname"), nullptr);
}

TEST_F(UiObjects, LoaderRulesForMissingAndOlderKeys)
{
    // Unknown class: a drawn view with its generic attributes.
    rem_node *n = view_node("unknown", "sprocket");
    remgnsh(ctx, remnfd(ctx, n, "genattrs"), "x", 17);
    remgnsv(ctx, remnfd(ctx, n, "genattrs"), "y", 3);
    ui_view *v = nullptr;
    // A class the registry does not know is no error. The view is made as a drawn one and keeps
    // the position from its generic keys.
    ASSERT_EQ(remuvld(ctx, &v, content(), root, "unknown"), 0);
    EXPECT_EQ(class_name(v), "drawn");
    ui_view_attrs a{};
    a.mask = 0x4;
    ASSERT_EQ(uivwg(ctx, v, &a), 0);
    EXPECT_EQ(a.x, 17);
    EXPECT_EQ(a.y, 3);

    // No "genattrs": 2306; no "attrs": an empty class record.
    remnsc(ctx, remnct(ctx, root, "bare"), "type", "pushb");
    EXPECT_EQ(remuvld(ctx, &v, content(), root, "bare"), REM_BAD_GENERIC);
    // v still pointed to the view loaded before, so this proves that a failed load resets the
    // caller's pointer.
    EXPECT_EQ(v, nullptr);
    ui_pushb_attrs pb{};
    // Set beforehand to prove that a missing "attrs" clears the mask and does not just leave the
    // record alone.
    pb.mask = 0x7;
    EXPECT_EQ(remubla(ctx, nullptr, &pb, root, "unknown"), 0);
    EXPECT_EQ(pb.mask, 0u);

    struct loaded {
        const char *what;
        void (*fill)(ut_context *, rem_node *g);
        // The masks expected after loading. mask2 is compared only where mask has its top bit,
        // because that bit is what makes mask2 count.
        uint32_t mask, mask2;
        // A view without either mapping key counts as mapped, so 1 is the default here.
        int32_t mapped;
    } cases[] = {
        {"rawmode without eventmode", [](ut_context *c, rem_node *g) { remnsbo(c, g, "rawmode", 1); }, 0x2000, 0, 1},
        {"ismapped false", [](ut_context *c, rem_node *g) { remnsbo(c, g, "ismapped", 0); }, 0, 0, 0},
        {"maprequest over ismapped",
         [](ut_context *c, rem_node *g) {
             remnsbo(c, g, "ismapped", 0);
             // Both keys are present and disagree; "maprequest" wins and the view ends up mapped.
             remnsbo(c, g, "maprequest", 1);
         },
         0x80000000u, 0x1, 1},
        {"unit 7 pair",
         [](ut_context *c, rem_node *g) {
             // The first word holds the unit in its low byte, the second the value. Bit 8 makes
             // the other word 263, whose low byte is still 7. Unit 7 does not exist, so the
             // position is left out of the mask while the load itself succeeds.
             const uint32_t h[2] = {7, 5}, w[2] = {7 | 1u << 8, 5};
             remnsl(c, g, "x", h);
             remnsl(c, g, "y", w);
         },
         0, 0, 1},
    };
    for (const loaded &k : cases) {
        rem_node *g = remnct(ctx, remnct(ctx, root, "case"), "genattrs");
        k.fill(ctx, g);
        rem_generic_attrs got{};
        ASSERT_EQ(remugla(ctx, nullptr, &got, root, "case"), 0) << k.what;
        EXPECT_EQ(got.view.mask, k.mask) << k.what;
        if (k.mask & 0x80000000u) {
            EXPECT_EQ(got.view.mask2, k.mask2) << k.what;
        }
        EXPECT_EQ(got.mapped, k.mapped) << k.what;
        if (k.mask & 0x2000) {
            EXPECT_EQ(got.view.mode, 1) << k.what;
        }
        remugfr(ctx, &got.view);
        // The cases share one path, so the node is removed to keep the keys of one case out of the
        // next.
        remndy(ctx, root, "case");
    }

    // "ismapped" false: created but not shown.
    remnsbo(ctx, root, "unknown.genattrs.ismapped", 0);
    ASSERT_EQ(remuvld(ctx, &v, content(), root, "unknown"), 0);
    ui_view_attrs shown{};
    shown.mask = 0x80000000u;
    // Fields chosen through mask2 are read only when the top bit of mask is set as well.
    shown.mask2 = 0x1;
    ASSERT_EQ(uivwg(ctx, v, &shown), 0);
    EXPECT_EQ(shown.mapped, 0);

    // A one-character name in "genattrs" gives way to the node's own "name".
    remnss(ctx, root, "unknown.genattrs.name", "q", 1, 0);
    remnsc(ctx, root, "unknown.name", "quartz");
    rem_generic_attrs named{};
    ASSERT_EQ(remugla(ctx, nullptr, &named, root, "unknown"), 0);
    ASSERT_TRUE(named.view.mask2 & 0x40);
    // The text is taken by its length, as the name is a counted string.
    EXPECT_EQ(std::string(named.view.name.text, size_t(named.view.name.length)), "quartz");
    EXPECT_EQ(named.view.name.charset, 1);
    remugfr(ctx, &named.view);
}

TEST_F(UiObjects, ListsAndCursorPositionsOfTextControls)
{
    rem_node *n = view_node("pop", "poplist");
    rem_node *attrs = remnct(ctx, n, "attrs");
    // The count claims four items but only three are stored. The loader goes by the items it
    // finds, so the result is 3.
    remnsuw(ctx, attrs, "itemcnt", 4);
    rem_node *items = remncl(ctx, attrs, "items");
    for (const char *t : {"red", "green", "blue"}) remnss(ctx, items, "@tail", t, -1, 0);
    ui_poplist_attrs pop{};
    ASSERT_EQ(remuola(ctx, nullptr, &pop, root, "pop"), 0);
    EXPECT_EQ(pop.mask & 0x1, 0x1u);
    ASSERT_EQ(pop.itemcnt, 3);
    EXPECT_STREQ(pop.items[2].text, "blue");
    // Releasing the record also clears its pointer, so a leftover use meets null and not freed
    // memory.
    remuofr(ctx, &pop);
    EXPECT_EQ(pop.items, nullptr);

    // Remembered because a cursor position of -1 must leave the focus where it was, while a
    // position of 0 or more gives it to the loaded field.
    ui_view *focus_before = uifso(ctx, window);
    for (int32_t pos : {-1, 2}) {
        rem_node *f = view_node("fld", "field");
        remnsbo(ctx, remnfd(ctx, f, "genattrs"), "navigable", 1);
        rem_node *fa_node = remnct(ctx, f, "attrs");
        remnss(ctx, fa_node, "value", "hello", -1, 0);
        remnss4(ctx, fa_node, "cursorpos", pos);
        // The first and last positions are equal, so nothing is selected and the selection bit
        // stays clear.
        remnss4(ctx, fa_node, "fselect", 5);
        remnss4(ctx, fa_node, "lselect", 5);
        ui_field_attrs fa{};
        ASSERT_EQ(remufla(ctx, nullptr, &fa, root, "fld"), 0);
        EXPECT_EQ(fa.mask & 0x40, 0u) << "an empty selection is no selection";
        // The cursor position is absent from the record even when the node holds 2. The full load
        // below still applies it, which is why the field is asked again afterwards.
        EXPECT_EQ(fa.mask & 0x4, 0u);
        remuffr(ctx, &fa);
        ui_view *field = nullptr;
        ASSERT_EQ(remuvld(ctx, &field, content(), root, "fld"), 0);
        if (pos < 0) {
            EXPECT_EQ(uifso(ctx, window), focus_before);
        } else {
            EXPECT_EQ(uifso(ctx, window), field);
            ui_field_attrs got{};
            got.mask = 0x4;
            ASSERT_EQ(uifig(ctx, field, &got), 0);
            EXPECT_EQ(got.cursorpos, 2);
        }
    }

    // Selections saved twice keep only the last save's items.
    ui_tlist_attrs tl{};
    tl.mask = 0x4;
    int32_t two[] = {0, 2}, one[] = {1};
    tl.selectioncnt = 2;
    tl.selections = two;
    ASSERT_EQ(remutsa(ctx, nullptr, &tl, root, "tl"), 0);
    tl.selectioncnt = 1;
    tl.selections = one;
    ASSERT_EQ(remutsa(ctx, nullptr, &tl, root, "tl"), 0);
    // The saves hold two items and then one. A result of 3 would mean that the second save had
    // appended to the list and not replaced it.
    EXPECT_EQ(remnnc(ctx, root, "tl.attrs.selections"), 1);
}

TEST_F(UiObjects, GeometryUnitsConvertAndTheLastUnitReadIsTheNextWritten)
{
    struct conversion {
        int32_t unit;
        int16_t pixels;
        int32_t stored;
    } table[] = {{0, 37, 37}, {1, 96, 100}, {1, 48, 50}, {1, -48, -49}};
    // Unit 1 stores 100 for every 96 pixels, so 48 pixels give 50. Minus 48 gives -49 and not -50:
    // rounding is not symmetric around zero, so a negative value cannot be had by flipping the
    // sign of a positive one.
    for (const conversion &c : table) {
        int32_t stored;
        ASSERT_EQ(remukfh(ctx, c.pixels, c.unit, &stored), 0);
        EXPECT_EQ(stored, c.stored) << "unit " << c.unit << " pixels " << c.pixels;
    }
    int16_t px;
    // Unit 7 is unknown and is refused in both directions. Callers have to check the status before
    // they use px.
    EXPECT_EQ(remukth(ctx, 5, 7, &px), REM_BAD_UNIT);
    EXPECT_EQ(remuktv(ctx, 5, 7, &px), 1);
    // Cell units round trip through the cell of the unit's font.
    for (int32_t unit : {2, 3, 4})
        for (int16_t p : {int16_t(0), int16_t(64), int16_t(200)}) {
            int32_t s;
            int16_t back;
            ASSERT_EQ(remukfv(ctx, p, unit, &s), 0);
            ASSERT_EQ(remuktv(ctx, s, unit, &back), 0);
            // A cell is coarser than a pixel, so the way there and back may be off by some pixels;
            // 16 is the most allowed.
            EXPECT_NEAR(back, p, 16) << "unit " << unit;
        }

    // Sets the current unit to 0, so the 3 found below can only come from the read.
    remukss(ctx, 0);
    const uint32_t three[2] = {3, 16};
    rem_node *g = remnct(ctx, root, "g");
    remnsl(ctx, g, "w", three);
    int16_t value;
    // Reading has a side effect: the unit stored with the value becomes the current one, and the
    // next write uses it.
    ASSERT_EQ(remgngd(ctx, g, "w", &value), 0);
    int32_t unit;
    remukgs(ctx, &unit);
    EXPECT_EQ(unit, 3);
    remgnsh(ctx, g, "next", value);
    uint32_t words[2];
    ASSERT_EQ(remngl(ctx, g, "next", words), 0);
    EXPECT_EQ(words[0] & 0xFF, 3u);
    // The value read in pixels goes back out in unit 3 and comes to 16 again, so a load followed
    // by a save keeps both the unit and the number.
    EXPECT_EQ(int32_t(words[1]), 16);
}

TEST_F(UiObjects, MenusKeepTheirCountsAcceleratorsAndSubmenus)
{
    ui_menu_item_record open{}, sub_item{}, parent{}, empty_parent{};
    // Each bit announces one field that is filled in: 0x1 the type, 0x2 the id, 0x8 the label and
    // 0x40 the accelerator. 0x1000 below announces a submenu.
    open.mask = 0x1 | 0x2 | 0x8 | 0x40;
    open.type = 0;
    open.id = 7;
    open.label = text("Open");
    // 70000 does not fit the 16 bits it is stored in. It is held at 65535; plain truncation would
    // have given 4464.
    open.accelerator = ui_key{'O', 'o', UIKY_CONTROL, 70000};
    sub_item.mask = 0x2 | 0x8;
    sub_item.id = 9;
    sub_item.label = text("Deep");
    ui_menu_item_record *sub_items[] = {&sub_item};
    parent.mask = 0x8 | 0x1000;
    parent.label = text("More");
    parent.submenu = ui_menu_description{1, sub_items};
    // The submenu bit is set but the submenu has no items. Saving writes no "submenu" node, so the
    // bit is gone after loading.
    empty_parent.mask = 0x8 | 0x1000;
    empty_parent.label = text("Nothing");
    ui_menu_item_record *items[] = {&open, &parent, &empty_parent};
    ui_menu_description menu{3, items};
    ASSERT_EQ(remums(ctx, &menu, root, "m"), 0);
    uint16_t cs;
    ASSERT_EQ(remnguw(ctx, root, "m.items.@first.accelerator.cs", &cs), 0);
    EXPECT_EQ(cs, 65535);
    EXPECT_EQ(remnfd(ctx, root, "m.items.@last.submenu"), nullptr);

    ui_menu_description got{};
    ASSERT_EQ(remuml(ctx, &got, root, "m"), 0);
    ASSERT_EQ(got.nitems, 3);
    EXPECT_EQ(got.items[0]->id, 7);
    EXPECT_TRUE(got.items[0]->mask & 0x40);
    EXPECT_EQ(got.items[0]->accelerator.modifiers, uint32_t(UIKY_CONTROL));
    ASSERT_TRUE(got.items[1]->mask & 0x1000);
    EXPECT_STREQ(got.items[1]->submenu.items[0]->label.text, "Deep");
    EXPECT_FALSE(got.items[2]->mask & 0x1000);
    // The loaded menu owns its items and submenus and is released before got is filled again.
    remumfr(ctx, &got);

    // Three counted, two stored: the third item is empty; a count of 0 is an empty menu.
    remndy(ctx, root, "m.items.@last");
    ASSERT_EQ(remuml(ctx, &got, root, "m"), 0);
    // Here the stored count decides, unlike the pop list, whose missing item is not counted.
    ASSERT_EQ(got.nitems, 3);
    EXPECT_EQ(got.items[2]->mask, 0u);
    remumfr(ctx, &got);
    // Two items are still in the tree, but a count of 0 means that none is read and items stays
    // null.
    remnsuw(ctx, root, "m.nitems", 0);
    ASSERT_EQ(remuml(ctx, &got, root, "m"), 0);
    EXPECT_EQ(got.nitems, 0);
    EXPECT_EQ(got.items, nullptr);
}

TEST_F(UiObjects, PalettesAndFontsKeepWhatTheirNodesSay)
{
    ui_colour c[5];
    ui_colour *entries[5];
    for (int i = 0; i < 5; ++i) {
        c[i] = ui_colour{};
        c[i].mask = 0x2;
        c[i].red = uint16_t(i * 1000);
        entries[i] = &c[i];
    }
    ui_palette_request five{0x1, entries, 5}, three{0x1, entries, 3};
    // Five entries are saved first and then three to the same path. Both the count and the list
    // have to shrink, or two old colours would remain.
    ASSERT_EQ(remupsa(ctx, &five, root, "pal"), 0);
    ASSERT_EQ(remupsa(ctx, &three, root, "pal"), 0);
    uint16_t count;
    ASSERT_EQ(remnguw(ctx, root, "pal.entrycnt", &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(remnnc(ctx, root, "pal.entries"), 3);
    ui_palette *palette = nullptr;
    ASSERT_EQ(remupld(ctx, &palette, root, "pal"), 0);
    EXPECT_EQ(uicpgs(ctx, palette), 3);
    uicpd(ctx, palette);

    rem_node *f = remnct(ctx, root, "font");
    remnsc(ctx, f, "face", "Liberation Serif");
    remnsuw(ctx, f, "special", 2);
    ui_font *font = nullptr;
    ASSERT_EQ(remunld(ctx, &font, root, "font"), 0);
    // With "special" at 2 the toolkit's own font is returned, the very same pointer, and the
    // "face" key has no effect.
    EXPECT_EQ(font, uisfga(ctx, nullptr, 0));
    // 9 selects no special font, so the font is made from the other keys, and the size of 1200
    // survives saving.
    remnsuw(ctx, f, "special", 9);
    remnsu4(ctx, f, "size", 1200);
    ASSERT_EQ(remunld(ctx, &font, root, "font"), 0);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(remunsv(ctx, font, root, "saved"), 0);
    // The source node did not have these two keys, and saving does not add them.
    EXPECT_EQ(remnfd(ctx, root, "saved.matchnearest"), nullptr);
    EXPECT_EQ(remnfd(ctx, root, "saved.cansynthesize"), nullptr);
    uint32_t size;
    ASSERT_EQ(remngu4(ctx, root, "saved.size", &size), 0);
    EXPECT_EQ(size, 1200u);
}

TEST_F(UiObjects, PrivateChildrenAreSavedOnlyWithTheSetting)
{
    for (int32_t setting : {0, 1}) {
        restart(0, setting);
        ui_view *parent = drawn(content());
        drawn(parent);
        ui_view_attrs a{};
        // The last bit goes with flag_b, which marks this child as private. The other child, made
        // by drawn(), is an ordinary one.
        a.mask = 0x4 | 0x10 | 0x8000000;
        a.width = a.height = 5;
        a.flag_b = 1;
        ui_drawn_attrs d{};
        ASSERT_NE(uidnc(ctx, parent, &a, &d), nullptr);
        ASSERT_EQ(remuvsv(ctx, parent, root, "tree"), 0);
        // Both children are written with the setting on and only the ordinary one with it off.
        // root is new after each restart, so nothing is left from the round before.
        EXPECT_EQ(remnnc(ctx, root, "tree.subviews"), setting ? 2 : 1) << "setting " << setting;
    }
}

TEST_F(UiObjects, OleAndVbxSerializersWithAndWithoutTheLibrary)
{
    ui_view *v = drawn(content());
    EXPECT_EQ(remuysv(ctx, v, root, "ole"), REM_BAD_OLE);
    // Saving fails because the view is no OLE container, but the generic part was written before
    // that. The caller is left with a partly filled node.
    EXPECT_NE(remnfd(ctx, root, "ole.genattrs"), nullptr);
    EXPECT_EQ(remuusv(ctx, v, root, "vbx"), REM_BAD_VBX);
    ui_view *made = nullptr;
    EXPECT_EQ(remuulv(ctx, &made, content(), root, "vbx"), REM_BAD_VBX);
    EXPECT_EQ(made, nullptr);

    rem_node *n = remnct(ctx, remnct(ctx, root, "cont"), "attrs");
    remnsuw(ctx, n, "classcnt", 2);
    rem_node *names = remncl(ctx, n, "classarr");
    remnss(ctx, names, "@tail", "Sheet", -1, 0);
    remnss(ctx, names, "@tail", "Chart", -1, 0);
    rem_ole_attrs ole{};
    // The container's own attributes load without the library; only the property record below
    // depends on it.
    ASSERT_EQ(remuyla(ctx, nullptr, &ole, root, "cont"), 0);
    EXPECT_TRUE(ole.mask & 0x200);
    ASSERT_EQ(ole.classcnt, 2);
    EXPECT_STREQ(ole.classarr[1].text, "Chart");
    remuyfa(ctx, &ole);

    // The property record loads only with the library: three containers stored, two counted.
    rem_node *props = remnct(ctx, remnct(ctx, root, "props"), "attrs");
    remnsuw(ctx, props, "itemcnt", 2);
    rem_node *list = remncl(ctx, props, "itemarr");
    for (int i = 0; i < 3; ++i) {
        rem_node *item = remnct(ctx, list, "@tail");
        remnct(ctx, item, "genattrs");
        remnct(ctx, item, "attrs");
    }
    rem_ole_properties p{};
    ASSERT_EQ(remuylq(ctx, nullptr, &p, root, "props"), 0);
    // Without the library the call succeeds and gives an empty record, so the status alone does
    // not tell whether properties were read.
    EXPECT_EQ(p.itemcnt, 0);
    remuyfp(ctx, &p);
#ifdef QUORVEL_OLE_STAND_IN
    void *host = dlopen(QUORVEL_OLE_STAND_IN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    ASSERT_EQ(remuylq(ctx, nullptr, &p, root, "props"), 0);
    EXPECT_TRUE(p.mask & 0x2);
    // Three are stored and two counted: the stored count limits how many are read.
    EXPECT_EQ(p.itemcnt, 2);
    remuyfp(ctx, &p);
    // The resource manager's own reference goes with its shut-down.
    TearDown();
    window = nullptr;
    dlclose(host);
    // The test framework still runs TearDown after the test, so the fixture needs something
    // running to take down.
    start(0);
#endif
}

// A window with content views loaded while the allocator refuses each allocation in turn:
// every failed load leaves nothing behind (the counted blocks go back to where they were).
TEST_F(UiObjects, AFailedWindowLoadFreesWhatItMade)
{
    ui_view *parent = drawn(content(), 0, 0, 200, 100);
    ui_label_attrs la{};
    la.mask = 0x2;
    la.label = text("Name");
    ui_view_attrs ga{};
    ga.mask = 0x4 | 0x10;
    ga.width = 60;
    ga.height = 20;
    ui_view *label = uilbc(ctx, parent, &ga, &la);
    // The scroll bar below points to this label. In a node tree such a link has to be by name, so
    // the label is named before the window is saved.
    remuvsn(ctx, label, "caption");
    ui_scrollbar_attrs sa{};
    sa.mask = 0x4 | 0x80;
    sa.maximum = 10;
    sa.scrollee = label;
    ASSERT_NE(uisbc(ctx, parent, &ga, &sa), nullptr);
    ASSERT_EQ(remuwsv(ctx, window, root, "win"), 0);
    // Two loads first: the first one also fills the caches that stay (the node pool's blocks).
    for (int i = 0; i < 2; ++i) {
        ui_window *loaded = nullptr;
        ASSERT_EQ(remuwld(ctx, &loaded, nullptr, root, "win"), 0);
        remuwdp(ctx, loaded);
        uiwnd(ctx, loaded);
        // Destroying a view only queues its end. Until the queue is empty its blocks are still
        // held, and the count taken below would be too high.
        while (uiezDispatchFirst(ctx, UIEQ_DESTROY)) {
        }
    }
    const int before = memory.live;
    const int calls = memory.calls;
    for (int n = 1;; ++n) {
        // Counting starts anew for each load, so refuse_at means the nth allocation of this load.
        memory.calls = 0;
        memory.refuse_at = n;
        ui_window *w = nullptr;
        int32_t r = remuwld(ctx, &w, nullptr, root, "win");
        // Switched off before cleaning up, because that must not be refused anything.
        memory.refuse_at = 0;
        if (w) {
            remuwdp(ctx, w);
            uiwnd(ctx, w);
        }
        while (uiezDispatchFirst(ctx, UIEQ_DESTROY)) {
        }
        utercl(ctx);
        // Success alone is not enough to stop, since a load may get by without the refused block.
        // The loop ends when the load made fewer than n requests, so the refusal never came: a
        // load with 40 allocations is tried with n from 1 to 41.
        if (r == 0 && memory.calls < n) break;
        EXPECT_EQ(memory.live, before) << "refusing allocation " << n << " status " << r;
        // Bounds the loop in case no load ever succeeds. calls covers the set-up and two full
        // loads, so it is well above what one load needs.
        ASSERT_LT(n, calls + 50);
    }
}

}  // namespace

namespace {

// A scroll box keeps its content as a view tree of its own, loaded into the content the box
// makes.
TEST_F(UiObjects, ScrollBoxLoadsWithItsContent)
{
    ui_view_attrs a{};
    a.mask = 0x4 | 0x10 | 0x1000;
    a.x = 120;
    a.y = 10;
    a.width = 180;
    a.height = 120;
    a.enabled = 1;
    ui_scrollbox_attrs sx{};
    sx.mask = 0x1 | 0x2 | 0x4;
    sx.vsatype = sx.hsatype = 2;
    sx.contentwd = sx.contentht = 300;
    ui_view *box = uisxc(ctx, content(), &a, &sx);
    ASSERT_NE(box, nullptr);
    // The child goes into the content view that the box makes, not into the box itself, and the
    // loader has to put it back there.
    remuvsn(ctx, drawn(uisxgc(ctx, box)), "inside");
    ASSERT_EQ(remuvsv(ctx, box, root, "box"), 0);
    // Through a resource file, as a program meets it.
    TemporaryFolder folder("ui-box");
    const std::string path = folder.file("box.res");
    rem_file_request q{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    rem_resource_file *file = remfcr(ctx, &q);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(remrcr(ctx, file, "box", "view"), 0);
    ASSERT_EQ(remrsc(ctx, file, "box", "view", root, "box"), 0);
    // Read back to another path, so the load below uses what went through the file and not the
    // tree that was saved.
    ASSERT_EQ(remrgc(ctx, file, "box", "view", root, "back"), 0);
    // The node tree holds its own copy by now, so the file may be closed before the view is
    // loaded.
    remfcl(ctx, file);
    ui_view *loaded = nullptr;
    ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "back"), 0) << top_error();
    EXPECT_NE(remuvf(ctx, uisxgc(ctx, loaded), "inside"), nullptr);
}

}  // namespace

namespace {

// A tree without "designlayout" loaded into a right-to-left view: with setting 2 each child
// comes at W - width - x; with setting 1 the tree is left as it was designed.
TEST_F(UiObjects, TreesAreMirroredIntoRightToLeftViews)
{
    for (int32_t setting : {2, 1}) {
        // The language is set around the restart because it is read at start-up. It is removed
        // straight after, so it does not reach later tests.
        setenv("WIN_USER_LANGUAGE", "1", 1);
        restart(0, 0, setting);
        unsetenv("WIN_USER_LANGUAGE");
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10 | 0x80000000u;
        a.width = 200;
        a.height = 100;
        a.mask2 = 0x2;
        a.reading_order = 2;
        ui_drawn_attrs d{};
        ui_view *parent = uidnc(ctx, content(), &a, &d);
        ASSERT_NE(parent, nullptr);
        drawn(parent, 10, 5, 40, 20);
        drawn(parent, 100, 5, 30, 20);
        ASSERT_EQ(remuvsv(ctx, parent, root, "tree"), 0);
        ui_view *loaded = nullptr;
        ASSERT_EQ(remuvld(ctx, &loaded, content(), root, "tree"), 0);
        std::vector<int> xs;
        // Walks the children in sibling order, which is the order in which they were made, so the
        // positions can be compared as a list.
        for (ui_view *c = uivwgz(ctx, loaded); c; c = uivwga(ctx, c)) {
            ui_view_attrs g{};
            g.mask = 0x4;
            uivwg(ctx, c, &g);
            xs.push_back(g.x);
        }
        // With a parent 200 wide, the child at 10 with width 40 moves to 200 - 40 - 10 = 150, and
        // the one at 100 with width 30 moves to 70.
        EXPECT_EQ(xs, setting == 2 ? std::vector<int>({150, 70}) : std::vector<int>({10, 100})) << "setting "
                                                                                              << setting;
    }
}

}  // namespace

namespace {

// A scroll bar waits for its target until a view of that name is loaded; a bar that is
// forgotten and destroyed first is no longer waiting, so the later load touches nothing freed.
TEST_F(UiObjects, WaitingScrollBarsGetTheirTargetOrAreForgotten)
{
    for (bool forget : {false, true}) {
        ui_view_attrs a{};
        a.mask = 0x4 | 0x10;
        a.width = 16;
        a.height = 80;
        ui_scrollbar_attrs s{};
        s.mask = 0x4;
        s.maximum = 10;
        ui_view *bar = uisbc(ctx, content(), &a, &s);
        ASSERT_NE(bar, nullptr);
        // No view named "later" is loaded in this round yet, so the bar is only put on the waiting
        // list.
        ASSERT_EQ(remuszDefer(ctx, bar, "later"), 0);
        if (forget) {
            // The bar is forgotten first, which takes it off the waiting list, and only then
            // destroyed. The queue is emptied so that its memory is really gone before the target
            // loads.
            remuvdp(ctx, bar);
            uivwd(ctx, bar);
            while (uiezDispatchFirst(ctx, UIEQ_DESTROY)) {
            }
        }
        view_node("target", "drawn");
        // This name is what the waiting bar is matched by when the view is loaded.
        remnsc(ctx, root, "target.name", "later");
        ui_view *target = nullptr;
        ASSERT_EQ(remuvld(ctx, &target, content(), root, "target"), 0);
        if (!forget) {
            ui_scrollbar_attrs got{};
            got.mask = 0x80;
            ASSERT_EQ(uisbg(ctx, bar, &got), 0);
            EXPECT_EQ(got.scrollee, target);
        }
    }
}

}  // namespace
