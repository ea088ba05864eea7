// Page setup of a character-cell report: default page sizes in each unit, the layout's page
// and objects in layout units afterwards, and the choice of a destination printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "page_setup.h"

#include "kolvane.h"
#include "ut_context.h"

namespace {

TEST(PageSetup, EightyBySixtySixCellsGiveA4InCentimetres)
{
    run_context *rc = run_context_create(2);
    defobj_layout layout{};
    layout.page_wid = 80;
    layout.page_hgt = 66;
    layout.body_wid = 40;
    layout.body_hgt = 33;
    defobj_param_form form{};
    ASSERT_EQ(layout_apply_page_setup(rc, &layout, &form, DEFUNIT_CM, 80, 66, 0, 0, 0, 0), 0u);
    EXPECT_EQ(layout.units, DEFUNIT_CM);
    // Back in hundredths of a centimetre: 21.00 x 29.70.
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, layout.page_wid, 2), 2100, 1);
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, layout.page_hgt, 2), 2970, 1);
    // Half the page, rounded.
    EXPECT_EQ(layout.body_wid, (layout.page_wid + 1) / 2);
    EXPECT_EQ(layout.maxheaders, 10);
    EXPECT_NEAR(defunit_from_internal(DEFUNIT_CM, form.form_wid, 2), 1000, 1);
    // The character page it came from is kept.
    uint32_t columns = 0;
    EXPECT_EQ(defobj_stored_int_get(rc, &layout.h, "CHAR_WID", &columns), 1);
    EXPECT_EQ(columns, 80u);
    defmem_free(rc, layout.h.stored_columns);
    run_context_destroy(rc);
}

// A page of 80 x 66 cells becomes 8.5 x 11 inches (69632 x 90112 units), a form of 80 x 24
// cells 4 x 4 inches: every object, point, panel origin and frame spacing moves with them.
TEST(PageSetup, ObjectsMoveWithTheirPageOntoTheNewUnit)
{
    run_context *rc = run_context_create(2);
    defhandle *module = defmod_new(rc, "CELLS", 1);
    ASSERT_NE(module, nullptr);
    auto make = [&](int32_t kind, int32_t x, int32_t y, int32_t wd, int32_t ht) {
        defhandle *h = nullptr;
        defobj_create(rc, module, kind, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        o->x = x;
        o->y = y;
        o->wd = wd;
        o->ht = ht;
        defmem_unlock(rc, h);
        return h;
    };
    defhandle *frame = make(DEFK_FRAME, 10, 4, 60, 3);
    defhandle *line = make(DEFK_BOILERPLATE, 10, 20, 60, 1);
    defhandle *field = make(DEFK_FIELD, 5, 2, 10, 1);
    {
        auto *f = static_cast<defobj_frame *>(defmem_lock(rc, frame));
        ASSERT_EQ(defobj_stored_int_set(rc, &f->h, "BETWEEN_Y", 1), 1);
        defmem_unlock(rc, frame);
        auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, line));
        b->type = 2;
        b->num_points = 2;
        b->points = defmem_alloc(rc, 4 * sizeof(int32_t));
        const int32_t ends[4] = {10, 20, 69, 20};
        std::memcpy(defmem_lock(rc, b->points), ends, sizeof ends);
        defmem_unlock(rc, b->points);
        defmem_unlock(rc, line);
    }
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
    auto *form = static_cast<defobj_param_form *>(defmem_lock(rc, m->param_form));
    layout->page_wid = layout->body_wid = 80;
    layout->page_hgt = layout->body_hgt = 66;
    layout->x_panels = layout->y_panels = 1;
    const int32_t origin[2] = {5, 3};
    std::memcpy(defmem_lock(rc, layout->panel_origins), origin, sizeof origin);
    defmem_unlock(rc, layout->panel_origins);
    form->form_wid = 80;
    form->form_hgt = 24;
    for (auto [list, object] : {std::pair{&layout->lists[DEFLAYOUT_ALL], frame}, std::pair{&layout->lists[DEFLAYOUT_ALL], line},
                                std::pair{&form->lists[DEFFORM_ALL], field}}) {
        if (!*list)
            *list = calpcreate(rc->ca, 0, nullptr);
        ASSERT_EQ(calpinsert(rc->ca, *list, -2, reinterpret_cast<uintptr_t>(object)), 0);
    }
    ASSERT_EQ(layout_apply_page_setup(rc, layout, form, DEFUNIT_INCH, 80, 66, 0, 0, 0, 0), 0u);
    EXPECT_EQ(layout->page_wid, 69632);
    EXPECT_EQ(layout->page_hgt, 90112);
    const auto *o = static_cast<const int32_t *>(defmem_lock(rc, layout->panel_origins));
    EXPECT_EQ(o[0], 4352);
    EXPECT_EQ(o[1], 4096);
    defmem_unlock(rc, layout->panel_origins);
    defmem_unlock(rc, m->param_form);
    defmem_unlock(rc, m->layout);
    defmem_unlock(rc, module);

    struct { defhandle *object; int32_t x, y, wd, ht; } cases[] = {
        // Edges rounded where they fall: 70 columns end at 60928, 7 lines at 9557.
        {frame, 8704, 5461, 52224, 4096},
        {line, 8704, 27307, 52224, 1365},
        // Form cells of 4 / 80 inch across and 4 / 24 inch down.
        {field, 2048, 2731, 4096, 1365},
    };
    for (auto c : cases) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, c.object));
        EXPECT_EQ(h->x, c.x);
        EXPECT_EQ(h->y, c.y);
        EXPECT_EQ(h->wd, c.wd);
        EXPECT_EQ(h->ht, c.ht);
        EXPECT_TRUE(h->state & DEFS_CHANGED);
        defmem_unlock(rc, c.object);
    }
    auto *f = static_cast<defobj_frame *>(defmem_lock(rc, frame));
    uint32_t between = 0;
    EXPECT_EQ(defobj_stored_int_get(rc, &f->h, "BETWEEN_Y", &between), 1);
    // One line, a sixth of an inch, in ten-thousandths of an inch.
    EXPECT_EQ(between, 1666u);
    defmem_unlock(rc, frame);
    auto *b = static_cast<defobj_boilerplate *>(defmem_lock(rc, line));
    const auto *p = static_cast<const int32_t *>(defmem_lock(rc, b->points));
    EXPECT_EQ(std::vector<int32_t>(p, p + 4), (std::vector<int32_t>{8704, 27307, 60058, 27307}));
    defmem_unlock(rc, b->points);
    defmem_unlock(rc, line);
    defmod_free(rc, module);
    run_context_destroy(rc);
}

// The display tags of a report leaving its cells take a bitmap page's looks: a character
// border and fill stay drawn (the border only where the layout draws character borders), a
// tag named "bitmap" loses the name and an unnamed one is named "character".
TEST(PageSetup, DisplayTagsTakeTheLooksOfABitmapPage)
{
    run_context *rc = run_context_create(2);
    struct Case {
        const char *text, *border, *fill;
        uint32_t run_flags;
        const char *text_after;
        int32_t penwid;
        uint16_t fillpat;
    } cases[] = {
        {"bitmap", nullptr, nullptr, 0, nullptr, 0, 255},
        {nullptr, nullptr, nullptr, 0, "character", 0, 255},
        {"bold", " border ", "fill", 0x400, "bold", 113, 0},
        {"bold", "border", nullptr, 0, "bold", 0, 255},
        {"underline", "none", "fill", 0x400, "underline", 0, 0},
    };
    for (const Case &c : cases) {
        defhandle *module = defmod_new(rc, "TAGS", 1);
        ASSERT_NE(module, nullptr);
        uint16_t attributes[20];
        std::fill(std::begin(attributes), std::end(attributes), uint16_t{9});
        defhandle *h = defobj_find_display_tag(rc, module, attributes, c.text, c.fill, c.border, 7, 0x38);
        ASSERT_NE(h, nullptr);
        auto *t = static_cast<defobj_display_tag *>(defmem_lock(rc, h));
        t->h.state = 0;
        defmem_unlock(rc, h);
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        ASSERT_EQ(layout_reset_display_tags(rc, m, c.run_flags), 0u);
        defmem_unlock(rc, module);
        t = static_cast<defobj_display_tag *>(defmem_lock(rc, h));
        bool named = false;
        const std::string text = defmem_text(rc, t->cm_text, &named);
        EXPECT_EQ(named, c.text_after != nullptr) << (c.text ? c.text : "-");
        if (c.text_after) {
            EXPECT_EQ(text, c.text_after);
        }
        EXPECT_EQ(t->penwid, c.penwid) << (c.text ? c.text : "-");
        EXPECT_EQ(t->attributes[6], c.fillpat) << (c.text ? c.text : "-");
        // TEXTFORE, LINEPAT, LINEFORE, LINEBACK, FILLFORE, FILLBACK, KERNING, DASHSTYLE,
        // CAPSTYLE, JOINSTYLE; the font's attributes are the font resolution's.
        const std::vector<uint16_t> looks = {t->attributes[1],  t->attributes[3],  t->attributes[4],  t->attributes[5],
                                             t->attributes[7],  t->attributes[8],  t->attributes[16], t->attributes[17],
                                             t->attributes[18], t->attributes[19], t->attributes[10]};
        EXPECT_EQ(looks, (std::vector<uint16_t>{0, 255, 0, 1, 0, 1, 1, 0, 0, 32, 9}));
        EXPECT_EQ(t->add_flags, 0u);
        EXPECT_TRUE(t->h.state & DEFS_CHANGED);
        defmem_unlock(rc, h);
        defmod_free(rc, module);
    }
    run_context_destroy(rc);
}

TEST(PageSetup, DefaultSizesByUnit)
{
    struct { int32_t unit, width, height; } cases[] = {
        {DEFUNIT_INCH, 85000, 110000}, {DEFUNIT_CM, 210000, 297000}, {DEFUNIT_POINT, 5200000, 6720000}};
    for (auto c : cases) {
        int32_t w, h;
        layout_default_page_size(c.unit, 80, 66, &w, &h);
        EXPECT_EQ(w, c.width) << c.unit;
        EXPECT_EQ(h, c.height) << c.unit;
    }
}

TEST(PageSetup, ScreenRunsPickNoPrinter)
{
    std::string printer;
    EXPECT_EQ(layout_destination_printer(2, 22051, "Office", &printer), 0);
    EXPECT_EQ(layout_destination_printer(3, 22053, "Office", &printer), 0);
    EXPECT_EQ(layout_destination_printer(2, 22053, "Office", &printer), 1);
    EXPECT_EQ(printer, "Office");
    EXPECT_EQ(layout_destination_printer(5, 22052, nullptr, &printer), 1);
    EXPECT_EQ(printer, "");
}

// A run that prints measures the character cell on its printer and makes the page as wide
// as the report's columns of cells: 11 inches over 66 lines are cells of 12 points, for which
// the device's nearest font is proportional, so the cell is Courier's, 0.6 em or 7.2 points:
// 80 of them are 8 inches. A printer the destination names that cannot be selected
// is reported and the run goes on; a batch run with no printer (the screen, the converter)
// keeps its page, and so does a converter without its user interface; RUNDEBUG and the converter tell of the change, in an alert out of batch.
TEST(PageSetup, APrintingRunFitsThePageToItsPrintersCharacterCell)
{
    struct Case {
        int32_t program, batch, destype;
        const char *desname;
        int32_t rundebug;
        bool fitted;
        std::vector<std::string> messages;
        bool alert;
    } cases[] = {
        {2, 1, 22053, "NOSUCH", 1, true,
         {"KVX-0713: The printer NOSUCH named by DESNAME cannot be selected.",
          "KVX-20150: The page width of CELLS was changed to fit the character cell of the printer."},
         false},
        {2, 1, 22052, nullptr, 0, true, {}, false},
        {2, 1, 22051, nullptr, 1, false, {}, false},
        {3, 1, 22053, "NOSUCH", 1, false, {}, false},
        {3, 0, 0, nullptr, 0, true, {}, true},
    };
    // The converter without its user interface measures nothing.
    {
        run_context *rc = run_context_create(3);
        run_options options{};
        rc->options = &options;
        ut_context *toolkit = utcnc();
        rc->store_context = toolkit;
        defobj_layout layout{};
        ASSERT_EQ(layout_apply_page_setup(rc, &layout, nullptr, DEFUNIT_INCH, 80, 66, 0, 0, 0, 0), 0u);
        EXPECT_EQ(layout.page_wid, 69632);
        defmem_free(rc, layout.h.stored_columns);
        rc->store_context = nullptr;
        EXPECT_EQ(utcnd(toolkit), 0);
        rc->options = nullptr;
        run_context_destroy(rc);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.program) + " " + std::to_string(c.destype));
        run_context *rc = run_context_create(c.program);
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        run_options options{};
        options.batch = c.batch;
        options.destype = c.destype;
        options.desname = c.desname;
        options.rundebug = c.rundebug;
        rc->options = &options;
        rc->display = !c.batch;
        static std::string alerted;
        static int32_t alert_button;
        alerted.clear();
        alert_button = 0;
        run_dialog_services dialogs{};
        dialogs.alert = [](run_context *, int32_t, const char *text, const int32_t buttons[3], int32_t) {
            alerted = text;
            alert_button = buttons[0];
            return 1;
        };
        rc->dialogs = &dialogs;
        ut_context *toolkit = utcnc();
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(toolkit, nullptr), 0);
        rc->store_context = toolkit;
        defhandle *module = defmod_new(rc, "CELLS", 1);
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        auto *layout = static_cast<defobj_layout *>(defmem_lock(rc, m->layout));
        layout->page_wid = layout->body_wid = 80;
        layout->page_hgt = layout->body_hgt = 66;
        ASSERT_EQ(layout_apply_page_setup(rc, layout, nullptr, DEFUNIT_INCH, 80, 66, 0, 0, 0, 0, m), 0u);
        // The cell is taken to a fraction of a point, not in whole device units (7 points at
        // 72 units an inch, 7.78 inches, which cut a matrix's totals).
        if (c.fitted) {
            EXPECT_NEAR(layout->page_wid, 8 * 8192, 16);
            EXPECT_GT(layout->page_wid, 80 * 7 * 8192 / 72 + 8192 / 8);
        }
        else
            EXPECT_EQ(layout->page_wid, 69632);
        EXPECT_EQ(layout->page_hgt, 90112);
        std::vector<std::string> shown;
        while (calpnitems(rc->ca, rc->message_list) > 0) {
            auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
            shown.emplace_back(text);
            calpdelete(rc->ca, rc->message_list, 0);
            rmem_free(rc, text);
        }
        EXPECT_EQ(shown, c.messages);
        if (c.alert) {
            EXPECT_EQ(alerted, "The page width of CELLS was changed to fit the character cell of the printer.");
            EXPECT_EQ(alert_button, 10306);
        } else {
            EXPECT_EQ(alerted, "");
        }
        defobj_stored_int_set(rc, &layout->h, "CHAR_WID", 0);
        defmem_unlock(rc, m->layout);
        defmem_unlock(rc, module);
        defmod_free(rc, module);
        rc->store_context = nullptr;
        EXPECT_EQ(uiapsh(toolkit), 0);
        EXPECT_EQ(utcnd(toolkit), 0);
        rc->options = nullptr;
        rc->dialogs = nullptr;
        run_context_destroy(rc);
    }
}

} // namespace
