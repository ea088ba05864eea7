// Loading run-only form modules from the test module writer: versions, short and wrong files,
// references checked against their pieces, validation units, the image stack of called forms,
// user-named triggers, damaged modules, and form parameters taking passed values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ca_list.h"
#include "ic_units.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ifkzqn.h"
#include "ifrlf.h"
#include "iftmnu_menus.h"
#include "ifzmac.h"
#include "iw.h"
#include "iwed.h"
#include "jorvane.h"

namespace {

// gtest builds a new fixture for each test, so the engine contexts and scratch files do not carry
// over between tests. form and image describe the latest load() only.
struct Loader : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(f.ready()); }
    int32_t load(const std::string &path, ifxc &run)
    {
        // Cleared first so that a refused load is not mistaken for the form of an earlier one; the
        // version test decides by this pointer whether there is anything to close. image is not
        // cleared, so read it only after a load that returned 0.
        form = nullptr;
        return iffix_load_form(f.engine, &form, &image, path.c_str(), &run);
    }
    forms_contexts f;
    forms_scratch scratch;
    iffm *form = nullptr;
    sif_image *image = nullptr;
};

// Result codes checked here: 13 for a version below the accepted range, 12 for one above it, 31
// for a file of the wrong kind, 11 for one that is missing or too short, and 1 for an empty path.
TEST_F(Loader, VersionsShortFilesAndMarks)
{
    // Versions 140 to 142 load, and 139 and 143 sit just outside on either side. The last row
    // pairs an accepted version with type 1, so its 31 can come from the type alone.
    const struct {
        uint32_t type, version;
        int32_t expected;
    } cases[] = {{0, 139, 13}, {0, 143, 12}, {0, 140, 0}, {0, 141, 0}, {0, 142, 0}, {1, 142, 31}};
    for (const auto &k : cases) {
        ifxc run{};
        const std::string path = module_writer().form({}).write(scratch.path("v.fmx"), k.type, k.version);
        EXPECT_EQ(load(path, run), k.expected) << k.version;
        // Accepted versions leave a form open. It has to be closed before the next round, or the
        // check at the end of the test would still find a current image.
        if (form) iffix_close_form(f.engine, form);
    }
    ifxc run{};
    auto bytes = module_writer().form({}).bytes();
    // Only the first byte of an otherwise good module changes, so the refusal below is due to the
    // mark and nothing else.
    bytes[0] = 0x28;
    FILE *out = std::fopen(scratch.path("mark.fmx").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    EXPECT_EQ(load(scratch.path("mark.fmx"), run), 31);
    // These bytes still carry the wrong mark, yet the answer is 11 and not 31: at 4023 bytes the
    // length is found wanting before the mark counts. The writer's output must be at least 4023
    // bytes long for this fwrite to stay inside the vector.
    for (size_t size : {size_t(0), size_t(4023)}) {
        FILE *short_file = std::fopen(scratch.path("short.fmx").c_str(), "wb");
        std::fwrite(bytes.data(), 1, size, short_file);
        std::fclose(short_file);
        EXPECT_EQ(load(scratch.path("short.fmx"), run), 11) << size;
    }
    EXPECT_EQ(load(scratch.path("absent.fmx"), run), 11);
    // An empty path is a caller's error with its own code, unlike the absent file above, which
    // reads as a short one.
    EXPECT_EQ(iffix_load_form(f.engine, &form, &image, "", &run), 1);
    // Neither the refused loads nor the closed forms may leave an image behind as the current one.
    EXPECT_EQ(f.common->current_image, nullptr);
}

TEST_F(Loader, ReferencesResolveIntoTheirPieces)
{
    module_writer writer;
    writer.form({});
    // The form takes pieces 0 to 2, so the added piece has index 3 and the image ends up with
    // four.
    writer.add_piece();
    writer.append_zeros(3, 64);
    const std::string path = writer.write(scratch.path("refs.fmx"));
    ifxc run{};
    ASSERT_EQ(load(path, run), 0);
    ASSERT_EQ(image->piece_count, 4u);
    EXPECT_EQ(image->pieces[0].base, nullptr) << "an empty piece has no address";
    // The last argument is the number of bytes that must fit from the offset on. Here 16 + 4 = 20
    // lies within the 64 bytes of piece 3.
    EXPECT_EQ(iffix_resolve(image, module_writer::reference(3, 0x10), 4), image->pieces[3].base + 16);
    // A zero word means "no reference" and resolves to null even when a single byte is asked for.
    EXPECT_EQ(iffix_resolve(image, 0, 1), nullptr);
    // 61 + 4 = 65 is one byte more than the piece holds. Offset 60 would be the last one to fit
    // four bytes.
    EXPECT_EQ(iffix_resolve(image, module_writer::reference(3, 61), 4), nullptr);
    // Pieces are numbered from 0, so with four of them index 4 is the first that does not exist.
    EXPECT_EQ(iffix_resolve(image, module_writer::reference(4, 0), 1), nullptr);
    EXPECT_STREQ(form->name, "ORDERS");
    EXPECT_EQ(f.common->current_image, image);
    iffix_close_form(f.engine, form);
    EXPECT_EQ(f.common->current_image, nullptr);
}

// A unit stored in the module wins over the engine's flag. Only a stored 0 falls back: to 3 when
// IFGC_UNIT_3 is set, otherwise to 1.
TEST_F(Loader, ValidationUnitDefaults)
{
    const struct {
        uint32_t stored, engine_flags;
        int32_t expected;
    } cases[] = {{0, 0, 1}, {0, IFGC_UNIT_3, 3}, {2, IFGC_UNIT_3, 2}, {4, 0, 4}};
    for (const auto &k : cases) {
        form_desc desc;
        desc.validation_unit = k.stored;
        // The whole flag word is assigned, so no case inherits the flag of the one before. It must
        // be set ahead of the load, because the unit is already in the run structure when the load
        // returns.
        f.engine->ifgc_flg = k.engine_flags;
        ifxc run{};
        ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("unit.fmx")), run), 0);
        EXPECT_EQ(run.validation_unit, k.expected);
        // This bit is expected in every case, whether the unit was stored or defaulted.
        EXPECT_NE(run.flags & 0x40000, 0u);
        iffix_close_form(f.engine, form);
    }
}

TEST_F(Loader, ClosingACalledFormLeavesTheCallersImageCurrent)
{
    ifxc caller{};
    ASSERT_EQ(load(module_writer().form({}).write(scratch.path("caller.fmx")), caller), 0);
    // Both pointers are copied now because the second load() overwrites form and image.
    iffm *calling = form;
    sif_image *calling_image = image;
    ifxc called{};
    // The parent link marks this run as called from the first form and has to be in place before
    // the load.
    called.parent = &caller;
    form_desc desc;
    desc.name = "CALLED";
    ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("called.fmx")), called), 0);
    // Images form a stack through owner: the called form's image points at the caller's, and
    // closing the called form makes that one current again.
    EXPECT_EQ(image->owner, calling_image);
    EXPECT_EQ(f.engine->ifgc_cfm, form);
    // The called form is closed first. Both the current image and the engine's current form must
    // then be the caller's, before the caller is closed in its turn.
    iffix_close_form(f.engine, form);
    EXPECT_EQ(f.common->current_image, calling_image);
    EXPECT_EQ(f.engine->ifgc_cfm, calling);
    iffix_close_form(f.engine, calling);
}

// User names are numbered downwards from -1 by their place in the list, so RECALC, the second, is
// kind -2. Standard triggers have positive kinds, such as 49 for ON-ERROR.
TEST_F(Loader, UserNamedTriggersComeAfterStandardAndOlderNames)
{
    form_desc desc;
    desc.user_triggers = {"CHECK_TOTAL", "RECALC", "ON-ERROR"};
    ifxc run{};
    ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("triggers.fmx")), run), 0);
    int32_t kind = 0;
    EXPECT_EQ(iffix_trigger_kind_by_name(f.engine, form, "RECALC", &kind), 0);
    EXPECT_EQ(kind, -2);
    EXPECT_EQ(iffix_trigger_kind_by_name(f.engine, form, "ON-ERROR", &kind), 0);
    EXPECT_EQ(kind, 49) << "the standard name wins over the third slot";
    EXPECT_EQ(iffix_trigger_kind_by_name(f.engine, form, "NOSUCH", &kind), 1);
    // Looking up by kind does not go through the standard names, so the third slot still gives its
    // own text although a search for that text finds 49. Kind -4 is past the three names and gives
    // a placeholder instead of null.
    EXPECT_STREQ(iffm_trigger_name(f.engine, form, -3), "ON-ERROR");
    EXPECT_STREQ(iffm_trigger_name(f.engine, form, -4), "unknown");
    iffix_close_form(f.engine, form);
}

TEST_F(Loader, DamagedModulesAreRefusedAsWrongFiles)
{
    // apply runs after the good form has been built and before it is written, so it can patch
    // finished pieces by offset. The lambdas capture nothing, which lets them convert to plain
    // function pointers.
    struct damage {
        const char *what;
        void (*apply)(module_writer &);
        int32_t expected;
    };
    // Piece 1 holds the form record at offset 0 and piece 2 the texts. Sizes that run past the end
    // of the file count as a short file (11); damage to the contents gives 31.
    const damage cases[] = {
        {"1000 pieces", [](module_writer &w) { w.piece_count_word = 1000; }, 31},
        {"piece sizes past the end", [](module_writer &w) { w.size_overrides = {{2, 100000}}; }, 11},
        {"reference past its piece", [](module_writer &w) { w.put_word(1, 0x04, module_writer::reference(2, 5000)); }, 31},
        {"reference to a missing piece", [](module_writer &w) { w.put_word(1, 0x38, module_writer::reference(9, 0)); }, 31},
        {"name without an end", [](module_writer &w) {
             // The whole text piece becomes eight characters with no terminating zero, so a name
             // read from offset 0 reaches the end of the piece without ending.
             w.pieces[2].assign(8, 'x');
             w.put_word(1, 0x04, module_writer::reference(2, 0));
         }, 31},
        {"trigger count past the piece", [](module_writer &w) {
             // The table reference itself is good, which leaves the count as the only fault. A
             // count this large also overflows if it is multiplied by an entry size in 32 bits:
             // 0x7fffffff * 4 wraps to 0xfffffffc.
             w.put_word(1, 0x74, module_writer::reference(2, 0));
             w.put_word(1, 0x78, 0x7fffffff);
         }, 31},
        {"form record cut short", [](module_writer &w) { w.pieces[1].resize(0x40); }, 31},
        {"parameter chain in a circle", [](module_writer &w) {
             // A hand-built 28-byte parameter record: name reference at +0, datatype at +8, next
             // record at +20. Form word 0x50 is the head of the chain.
             const uint32_t at = w.append_zeros(1, 28);
             w.put_word(1, at, module_writer::reference(2, 0));
             w.put_word(1, at + 4, 3);
             w.put_word(1, at + 8, 1);
             // The record names itself as its successor, so a walk that waits for a null link
             // would not end.
             w.put_word(1, at + 20, module_writer::reference(1, at));
             w.put_word(1, 0x50, module_writer::reference(1, at));
         }, 31},
        {"parameter of an unknown datatype", [](module_writer &w) {
             const uint32_t at = w.append_zeros(1, 28);
             w.put_word(1, at, module_writer::reference(2, 0));
             w.put_word(1, at + 4, 3);
             // The next link stays zero here and the chain ends properly, so the refusal comes
             // from datatype 7 alone.
             w.put_word(1, at + 8, 7);
             w.put_word(1, 0x50, module_writer::reference(1, at));
         }, 31},
    };
    for (const damage &d : cases) {
        module_writer writer;
        writer.form({});
        d.apply(writer);
        ifxc run{};
        EXPECT_EQ(load(writer.write(scratch.path("damaged.fmx")), run), d.expected) << d.what;
        // A refused load must leave no trace: no current image and no form in the run. That is why
        // nothing is closed in this loop.
        EXPECT_EQ(f.common->current_image, nullptr) << d.what;
        EXPECT_EQ(run.form, nullptr) << d.what;
    }
}

// Blocks, items, relations and canvases come from their records; a record that does not hold,
// a chain that loops back into itself, or a name no block carries refuses the whole module.
TEST_F(Loader, BlockItemRelationAndCanvasRecords)
{
    // Each call returns a new description, so a damage case below can alter its copy without
    // touching the others.
    const auto good = [] {
        form_desc desc;
        form_block_desc dept, emp;
        dept.name = "DEPT", dept.table = "dept", dept.next_navigation = "EMP";
        dept.items = {{}, {}};
        dept.items[0].name = "DEPTNO", dept.items[0].datatype = 3;
        dept.items[1].name = "DNAME", dept.items[1].column = "DNAME", dept.items[1].width = 14;
        dept.relations = {{"DEPT_EMP", "EMP"}};
        // The scroll bar's width is left unset here; the loaded definition is expected to have 16.
        dept.scroll_bar_window = 1, dept.scroll_bar_x = 200, dept.scroll_bar_height = 80;
        emp.name = "EMP", emp.items = {{}}, emp.items[0].name = "ENAME";
        desc.blocks = {dept, emp};
        desc.canvases = {{"PAGE_1"}, {"PAGE_2", 0x4000, 80, 24, 1}};
        return desc;
    };
    {
        ifxc run{};
        ASSERT_EQ(load(module_writer().form(good()).write(scratch.path("blocks.fmx")), run), 0);
        ifbk *dept = form->blocks, *emp = dept->next;
        // Blocks form a ring, not a null-ended list: the last one leads back to the first.
        EXPECT_EQ(emp->next, dept);
        // DEPT refers by name to a block that comes after it, so the link can be made only once
        // EMP's record is known.
        EXPECT_EQ(dept->next_navigation, emp);
        EXPECT_EQ(dept->runtime->idy & IFBK_CONTROL, 0u);
        // A block over a table stores no row-id item: it gets one at the head of its ring,
        // after the stored items' value slots.
        EXPECT_EQ(dept->runtime->item_count, 3);
        EXPECT_EQ(dept->items->iffi_flg, IFFI_ROWID);
        EXPECT_STREQ(dept->items->column, "ROWID");
        // Slots count from 0 in stored order: DEPTNO has 0, DNAME 1, and the added row-id item 2,
        // although it stands first in the ring.
        EXPECT_EQ(dept->items->iffi_fdn, 2);
        iffi_item *deptno = dept->items->next;
        EXPECT_STREQ(deptno->next->name, "DNAME");
        EXPECT_EQ(deptno->next->iffi_fdn, 1);
        EXPECT_EQ(deptno->next->width, 14u);
        EXPECT_EQ(deptno->next->next, dept->items);
        EXPECT_EQ(deptno->datatype, 3);
        // The only item of a block is its own successor.
        EXPECT_EQ(emp->items->next, emp->items) << "a control block has no row-id item";
        EXPECT_EQ(emp->runtime->idy & IFBK_CONTROL, IFBK_CONTROL) << "no table: a control block";
        ASSERT_NE(dept->scroll_bar_definition, nullptr);
        EXPECT_EQ(std::vector<int32_t>({dept->scroll_bar_definition->window, dept->scroll_bar_definition->x,
                                        dept->scroll_bar_definition->width, dept->scroll_bar_definition->height}),
                  std::vector<int32_t>({1, 200, 16, 80}));
        EXPECT_EQ(emp->scroll_bar_definition, nullptr);
        // The relation is stored with the master DEPT but is also reachable from the detail block,
        // through an array that ends with a null pointer.
        ASSERT_NE(emp->detail_relations, nullptr);
        EXPECT_EQ(emp->detail_relations[0]->master, dept);
        EXPECT_EQ(emp->detail_relations[1], nullptr);
        EXPECT_EQ(form->canvas_count, 2);
        EXPECT_STREQ(form->canvas_names[1], "PAGE_2");
        ASSERT_NE(form->canvases, nullptr);
        EXPECT_EQ(std::vector<int32_t>({int32_t(form->canvases[1].flags), form->canvases[1].width,
                                        form->canvases[1].height, form->canvases[1].window}),
                  std::vector<int32_t>({0x4000, 80, 24, 1}));
        EXPECT_EQ(iffix_close_form(f.engine, form), 0);
    }
    // Most cases alter the description before it is written. A looping ring cannot be described
    // that way, so loop asks for a patch to the written bytes.
    struct damage {
        const char *what;
        void (*desc)(form_desc &);
        bool loop;  // the second block's next names itself
    };
    // blocks[0] is DEPT and blocks[1] is EMP. The canvas width 0x80000000 is negative once read as
    // a signed 32-bit number, and the scroll bar width 0x8000 is one more than 32767, the largest
    // signed 16-bit value.
    const damage cases[] = {
        {"a relation to a block that is not there", [](form_desc &s) { s.blocks[0].relations[0].detail = "BONUS"; }, false},
        {"a relation to its own master", [](form_desc &s) { s.blocks[0].relations[0].detail = "DEPT"; }, false},
        {"a navigation block that is not there", [](form_desc &s) { s.blocks[1].previous_navigation = "X"; }, false},
        {"an item of datatype 99", [](form_desc &s) { s.blocks[1].items[0].datatype = 99; }, false},
        {"an item without a width", [](form_desc &s) { s.blocks[1].items[0].width = 0; }, false},
        {"a block without a name", [](form_desc &s) { s.blocks[1].name.clear(); }, false},
        {"an unknown navigation style", [](form_desc &s) { s.blocks[1].navigation_style = 7; }, false},
        {"a canvas of a negative width", [](form_desc &s) { s.canvases[0].width = 0x80000000u; }, false},
        {"a scroll bar wider than a window can be", [](form_desc &s) { s.blocks[0].scroll_bar_width = 0x8000; }, false},
        {"a block ring that loops into itself", [](form_desc &) {}, true},
    };
    for (const damage &d : cases) {
        form_desc desc = good();
        d.desc(desc);
        module_writer writer;
        writer.form(desc);
        if (d.loop) {
            // A reference keeps its offset above the low eight bits, so shifting right by 8 yields
            // the offset within the piece. Form word 0x38 leads to the first block, whose first
            // word leads to the second.
            const uint32_t first = iffix_word(writer.pieces[1].data() + 0x38) >> 8;
            const uint32_t second = iffix_word(writer.pieces[1].data() + first) >> 8;
            // The second block now follows itself, so the ring does not come back to the first
            // block. A walk that stops only on reaching its start again would go round forever.
            writer.put_word(1, second, module_writer::reference(1, second));
        }
        ifxc run{};
        EXPECT_EQ(load(writer.write(scratch.path("damaged.fmx")), run), 31) << d.what;
        EXPECT_EQ(run.form, nullptr) << d.what;
    }
}

// A form entered shows the menu its definition names; no module or the default one is the
// default menu (type 1), type 53 is type 2.
TEST_F(Loader, TheFormsMenuTextsAndType)
{
    // The module name is weighed before the type: with "Default" or an empty name the stored 3 is
    // ignored and 1 results, while "orders_menu" keeps its 3 and has 53 turned into 2.
    struct {
        const char *module;
        uint32_t type;
        int32_t expected;
    } cases[] = {{"Default", 3, 1}, {"", 3, 1}, {"orders_menu", 53, 2}, {"orders_menu", 3, 3}};
    for (const auto &k : cases) {
        form_desc desc;
        desc.menu_module = k.module, desc.menu_start = "MAIN", desc.menu_type = k.type;
        ifxc run{};
        ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("menu.fmx")), run), 0);
        ASSERT_EQ(ifzexe_start_form(f.engine, form, nullptr, 1), 0);
        EXPECT_EQ(run.menu_type, k.expected) << k.module;
        // The stored name is kept as it was, even where the type has become that of the default
        // menu.
        EXPECT_STREQ(run.menu_texts[0], k.module);
        EXPECT_STREQ(run.menu_texts[1], "MAIN");
        EXPECT_STREQ(run.menu_texts[2], "") << "no group";
        // The texts are released while the form is still open, and the run's pointers are nulled
        // so that they do not dangle.
        ifz_free_form_menu_texts(f.engine, form);
        EXPECT_EQ(run.menu_texts[0], nullptr);
        iftmnu_stop_menus(f.engine);  // the menu module's runtime started with the form
        EXPECT_EQ(iffix_close_form(f.engine, form), 0);
    }
    // A menu name that runs off the end of its piece refuses the module.
    module_writer writer;
    writer.form({});
    // The extra byte becomes the last one of the text piece, with no zero after it. If the piece
    // had 40 bytes, the x lands at offset 40, the size becomes 41, and the reference below points
    // at 41 - 1 = 40.
    writer.pieces[2].push_back('x');
    writer.put_word(1, 0x1C, module_writer::reference(2, uint32_t(writer.pieces[2].size() - 1)));
    ifxc run{};
    EXPECT_EQ(load(writer.write(scratch.path("menu.fmx")), run), 31);
}

// The form's alerts come from the module's alert chain in definition order: found by name and
// by identifier with their title, labels, flags and message (a stored message over 200 bytes
// is cut to 200); an alert whose name runs off its piece refuses the module.
TEST_F(Loader, AlertsComeFromTheModulesChain)
{
    form_desc desc;
    // The first alert's flags combine to 0x11. The second has a 250-character message, to reach
    // the cut at 200.
    desc.alerts = {{"CONFIRM", 7, "Please confirm", "Yes", "No", "", 0x1 | 0x10, "Save the order?"},
                   {"LONG", 8, "", "OK", "", "", 0x2, std::string(250, 'm')}};
    ifxc run{};
    ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("alerts.fmx")), run), 0);
    iwed_alert *confirm = nullptr, *by_id = nullptr;
    ASSERT_EQ(iwed_find_alert_by_name(f.engine, form, "CONFIRM", 7, &confirm), 0);
    ASSERT_NE(confirm, nullptr);
    // The form's list starts with the alert defined first, and the second hangs from its next
    // pointer.
    EXPECT_EQ(form->alerts, confirm);
    ASSERT_EQ(iwed_find_alert(f.engine, form, 8, &by_id), 0);
    ASSERT_NE(by_id, nullptr);
    EXPECT_EQ(confirm->next, by_id);
    EXPECT_STREQ(confirm->title.text, "Please confirm");
    EXPECT_STREQ(confirm->labels[0].text, "Yes");
    EXPECT_STREQ(confirm->labels[1].text, "No");
    EXPECT_EQ(confirm->flags, 0x11u);
    // The message is compared through its stored length, so the check does not depend on a
    // terminating zero.
    EXPECT_EQ(std::string(confirm->definition.message, confirm->definition.message_length), "Save the order?");
    EXPECT_EQ(by_id->definition.message_length, 200u);
    EXPECT_EQ(by_id->form, form);
    EXPECT_EQ(iffix_close_form(f.engine, form), 0);
    module_writer writer;
    writer.form(desc);
    writer.pieces[2].push_back('x');
    // Puts the little-endian form word 0x44, the head of the alert chain, together from its bytes.
    // The top byte is made unsigned before the shift because a value of 0x80 or more would
    // otherwise move into the sign bit of an int.
    const uint32_t first = writer.pieces[1][0x44] | writer.pieces[1][0x45] << 8 | writer.pieces[1][0x46] << 16 |
                           uint32_t(writer.pieces[1][0x47]) << 24;
    // The offset of the first alert record plus 4 is its name reference, which now points at the
    // lone unterminated byte.
    writer.put_word(1, (first >> 8) + 0x04, module_writer::reference(2, uint32_t(writer.pieces[2].size() - 1)));
    ifxc damaged{};
    EXPECT_EQ(load(writer.write(scratch.path("alerts.fmx")), damaged), 31);
}

// The form's visual attributes come from the table at form word 0x7C with their names; a
// definition whose colour is not in the form's colour table, or a count past the piece,
// refuses the module.
TEST_F(Loader, VisualAttributesComeWithTheirNames)
{
    form_desc desc;
    // Two colours make 0 and 1 the only valid indexes; WARN below uses both.
    desc.colours = {{0, 0, 0}, {0xFFFF, 0, 0}};
    form_visual_attribute_desc warn, quiet;
    warn.name = "WARN", warn.logical = "Status-Message", warn.foreground = 0, warn.background = 1;
    quiet.name = "QUIET";
    desc.visual_attributes = {warn, quiet};
    ifxc run{};
    ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("attributes.fmx")), run), 0);
    ASSERT_EQ(form->visual_attribute_count, 2);
    EXPECT_STREQ(form->visual_attributes[0], "WARN");
    EXPECT_STREQ(form->visual_attributes[1], "QUIET");
    // Numbers start at 1 and letter case is ignored, so "quiet" finds the second entry. That
    // leaves 0 free to mean an unknown name.
    EXPECT_EQ(iwwn_visual_attr_number(f.engine, form, "quiet"), 2);
    EXPECT_EQ(iwwn_visual_attr_number(f.engine, form, "LOUD"), 0);
    EXPECT_EQ(iffix_close_form(f.engine, form), 0);
    const auto word = [](const module_writer &w, uint32_t at) {
        return w.pieces[1][at] | w.pieces[1][at + 1] << 8 | w.pieces[1][at + 2] << 16 | uint32_t(w.pieces[1][at + 3]) << 24;
    };
    // The table begins with a 4-byte count, followed by the definitions. Offset 4 + 16 is
    // therefore the background of the first one, WARN, and 2 is the first index past its two
    // colours. Offset 0 replaces the count itself.
    struct damage {
        const char *what;
        uint32_t offset, value;  // from the table's count word
    } cases[] = {{"background past the colours", 4 + 16, 2}, {"count past the piece", 0, 1000}};
    for (const damage &d : cases) {
        module_writer writer;
        writer.form(desc);
        // The upper 24 bits of form word 0x7C give the table's offset in piece 1, and the case's
        // own offset is added to that.
        writer.put_word(1, (word(writer, 0x7C) >> 8) + d.offset, d.value);
        ifxc damaged{};
        EXPECT_EQ(load(writer.write(scratch.path("attributes.fmx")), damaged), 31) << d.what;
        EXPECT_EQ(damaged.form, nullptr) << d.what;
    }
}

TEST_F(Loader, PassedParametersMeetTheFormsParameters)
{
    form_desc desc;
    // CODE takes a single character, which the too-long case relies on; AMOUNT is of datatype 3
    // with a length of 10.
    desc.parameters = {{"CODE", 1, 1}, {"AMOUNT", 3, 10}};
    ifxc run{};
    ASSERT_EQ(load(module_writer().form(desc).write(scratch.path("params.fmx")), run), 0);
    // The run of the form just loaded is made current before any list is applied.
    f.engine->current_run = &run;
    ca_context *area = f.common->common_area;
    // Builds a parameter list from key and value pairs. It checks with EXPECT because a gtest
    // ASSERT returns without a value and would not compile in a lambda that returns the list. The
    // 15 is the length of the list's name without its zero.
    auto passed = [&](std::initializer_list<std::pair<const char *, const char *>> values) {
        nnpm_list *list = nullptr;
        EXPECT_EQ(nnpmlcr(area, "FORM_PARAMETERS", 15, nullptr, 2, &list), 0u);
        for (auto [key, value] : values) {
            nnpm_parameter *p = nullptr;
            nnpmcr(area, key, uint32_t(std::strlen(key)), 1, value, uint32_t(std::strlen(value)), &p);
            calpinsert(area, nnpmlp(list), -2, reinterpret_cast<uintptr_t>(p));
        }
        return list;
    };
    // Lower-case keys must match the form's upper-case names, and both values fit: one character
    // for CODE, four of ten for AMOUNT.
    nnpm_list *fits = passed({{"code", "A"}, {"amount", "12.5"}});
    EXPECT_EQ(ifkprg_apply_parameter_list(f.engine, form->parameters, fits, 1), 0);
    EXPECT_EQ(f.common->console.message[0], '\0');
    nnpmlde(area, fits);
    // Clears the marks of parameters already given, so that the next list meets the form as if
    // nothing had been passed.
    for (ifpm *p = form->parameters; p; p = p->next) p->set = 0;
    // Two characters for a parameter of length 1.
    nnpm_list *too_long = passed({{"code", "12"}});
    EXPECT_EQ(ifkprg_apply_parameter_list(f.engine, form->parameters, too_long, 1), 1);
    EXPECT_STREQ(f.common->console.message, "The value of parameter CODE is too long for form ORDERS.");
    nnpmlde(area, too_long);
    for (ifpm *p = form->parameters; p; p = p->next) p->set = 0;
    // This list has two faults, a text for the numeric AMOUNT and a name the form does not have.
    // The message expected on the console is the one about the unknown name.
    nnpm_list *unknown = passed({{"amount", "twelve"}, {"colour", "red"}});
    EXPECT_EQ(ifkprg_apply_parameter_list(f.engine, form->parameters, unknown, 1), 1);
    EXPECT_STREQ(f.common->console.message, "Parameter COLOUR is not a parameter of form ORDERS.");
    nnpmlde(area, unknown);
    // run is a local of this test, while the engine lives on until the fixture is torn down.
    // Pointing back at the fixture's own run avoids a dangling pointer.
    f.engine->current_run = &f.run;
    iffix_close_form(f.engine, form);
}

TEST_F(Loader, CellSizeAndCoordinateSystem)
{
    module_writer writer;
    writer.form({});
    // Patches form word 0xC0 after the form is built; this is the value that comes back as the
    // first cell size.
    writer.put_word(1, 0xB0 + 0x10, 8);
    ifxc run{};
    ASSERT_EQ(load(writer.write(scratch.path("cells.fmx")), run), 0);
    // The function is given no buffer size, so the caller has to supply enough room: here 256
    // characters and the terminating zero.
    char text[257];
    iffix_cell_size_text(f.engine, text, 0);
    EXPECT_STREQ(text, "8");
    // The other dimension was not patched, and an unset size is given as an empty text, not as
    // "0".
    iffix_cell_size_text(f.engine, text, 1);
    EXPECT_STREQ(text, "");
    const ic_coord_system system{form->instance.character_cells, form->instance.unit, form->instance.scale, 1, 1, 0,
                                 96, 96};
    EXPECT_STREQ(ic_coord_system_name(&system), "PIXELS");
    EXPECT_EQ(iffix_decode_form_units(f.engine, form), 0);
    EXPECT_EQ(iffix_clear_form(f.engine, 1, 0, 0, 0), 0);
    iffix_close_form(f.engine, form);
}

TEST_F(Loader, MappedAndReadImagesAgree)
{
    module_writer writer;
    writer.form({});
    writer.add_piece();
    writer.append_text(3, "payload");
    const std::string path = writer.write(scratch.path("both.fmx"));
    // One file is loaded twice, first mapped and then read into memory. The flag has to be
    // switched before the load, since that is when the way of access is chosen.
    for (bool mapped : {true, false}) {
        if (mapped)
            f.common->icgc_flg |= ICGC_MAP_FILES;
        else
            f.common->icgc_flg &= ~ICGC_MAP_FILES;
        ifxc run{};
        ASSERT_EQ(load(path, run), 0);
        // Shows that the requested way was really taken; without this check, both rounds could use
        // the same one and still agree on the contents.
        EXPECT_EQ(image->mapped, mapped ? 1 : 0);
        // The piece is read before the form is closed, because its address belongs to the open
        // image.
        EXPECT_STREQ(reinterpret_cast<const char *>(image->pieces[3].base), "payload");
        iffix_close_form(f.engine, form);
    }
}

}  // namespace
