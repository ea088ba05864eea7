// Logical attributes from the terminal resource file: the named list with its stable
// positions, "merrow_logicals" ahead of "cm_logicals", the built-in kinds, and the status
// line drawn in the colours of "Status-Message".
#include <gtest/gtest.h>

#include <string>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "utt.h"
#include "win.h"
#include "win_dc.h"

namespace {

// Checks how logical attributes are loaded, found by name and turned into colours on the screen.
// The fixture starts a user interface, attaches a scratch resource file to the common context and
// fills two tables, but leaves the loading to the tests, so that one of them can remove a table
// first. It is built anew for each test, so positions and caches do not carry over. The tests go
// from bare lookups to a message line read back pixel by pixel, and then to a form's own visual
// definitions.
struct colour {
    const char *name;
    uint16_t r, g, b;
    const char *part;  // "fgcolor" or "bgcolor"
};

struct Attributes : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    hicgc c = nullptr;
    ut_context *tk = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Colours", nullptr, nullptr, 1), 0);
        tk = c->application;
        const std::string path = scratch.path("terminal.res");
        rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        auto *file = remfcr(tk, &request);
        ASSERT_NE(file, nullptr);
        c->resource_file = file;
        store("merrow_logicals", {{"Status-Message", 0xFFFF, 0, 0, "fgcolor"}, {"Both", 0, 0xFFFF, 0, "fgcolor"},
                                  {"NormalAttribute", 0, 0, 0xFFFF, "fgcolor"}});
        store("cm_logicals", {{"OnlyCm", 0xFFFF, 0xFFFF, 0, "fgcolor"}, {"Both", 0xFFFF, 0, 0xFFFF, "fgcolor"}});
    }
    void TearDown() override { icvbaf_shutdown_ui(c); }
    // Builds the whole list in memory, saves it as one resource and then drops the memory copy. It
    // returns void because the ASSERT macros leave the function they stand in with a bare return.
    void store(const char *table, const std::vector<colour> &items)
    {
        auto *file = static_cast<rem_resource_file *>(c->resource_file);
        rem_node *list = remncr(tk);
        remncl(tk, list, "items");
        for (const colour &k : items) {
            // Adding at the tail keeps the entries in the order of the vector. The paths below are
            // relative to this new item, and "attribute" is made before the colour part under it.
            rem_node *item = remnct(tk, list, "items.@tail");
            remnsc(tk, item, "name", k.name);
            remnct(tk, item, "attribute");
            rem_node *at = remnct(tk, item, (std::string("attribute.") + k.part).c_str());
            remnsu2(tk, at, "red", k.r);
            remnsu2(tk, at, "green", k.g);
            remnsu2(tk, at, "blue", k.b);
        }
        ASSERT_EQ(remrcr(tk, file, table, "lalist"), 0);
        ASSERT_EQ(remrsc(tk, file, table, "lalist", list, "items"), 0);
        remndy(tk, list, nullptr);
    }
};

TEST_F(Attributes, NamesKeepTheirPositionsAndTheFirstTableWins)
{
    ASSERT_EQ(ittb_load_logical_attrs(c), 0);
    // Positions follow the order of the first successful lookup, not the order in the file: "Both"
    // is stored second but asked for last, so it gets 3, and the failed lookup of "Nowhere" uses
    // up no number.
    const int32_t message = ittb_find_attr_by_name(c, "Status-Message");
    EXPECT_EQ(message, 1);
    EXPECT_EQ(ittb_find_attr_by_name(c, "Status-Message"), 1);
    EXPECT_EQ(ittb_find_attr_by_name(c, "OnlyCm"), 2);
    EXPECT_EQ(ittb_find_attr_by_name(c, "Nowhere"), 0);
    EXPECT_EQ(ittb_find_attr_by_name(c, "Both"), 3);
    const utt_logical_attr *both = ittb_attr_at(c, 3);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->foreground, uiwnfc(tk, nullptr, 0, 0xFFFF, 0));  // merrow_logicals' green
    // Positions start at 1 and three names have been found, so 0 and 4 lie just outside the list.
    EXPECT_EQ(ittb_attr_at(c, 0), nullptr);
    EXPECT_EQ(ittb_attr_at(c, 4), nullptr);
    ASSERT_NE(ittb_builtin_attr(c, 5), nullptr);  // NormalAttribute
    EXPECT_EQ(ittb_builtin_attr(c, 0), nullptr);  // Default is in neither table
    utt_logical_attr out{};
    // With the tables loaded an unknown name gives 14; once they are freed even a stored name
    // gives 1, which keeps the two cases apart.
    EXPECT_EQ(ittb_lookup_logical_attr(c, "Nowhere", &out), 14);
    EXPECT_EQ(ittb_lookup_logical_attr(c, "", &out), 1);
    ittb_free_attr_tables(c);
    EXPECT_EQ(ittb_lookup_logical_attr(c, "Both", &out), 1);
}

TEST_F(Attributes, AMissingTableLeavesNeitherLoaded)
{
    auto *file = static_cast<rem_resource_file *>(c->resource_file);
    ASSERT_EQ(remrdy(tk, file, "cm_logicals", "lalist"), 0);
    EXPECT_EQ(ittb_load_logical_attrs(c), 14);
    utt_logical_attr out{};
    // The name stands in the table that is still there, yet the answer is the 1 of unloaded
    // tables: a failed load must not keep half of the pair.
    EXPECT_EQ(ittb_lookup_logical_attr(c, "Status-Message", &out), 1);
}

TEST_F(Attributes, TheMessageLineTakesTheColoursOfStatusMessage)
{
    ASSERT_EQ(ittb_load_logical_attrs(c), 0);
    const itcn_field fields[1] = {{0, 10, 0}};
    ASSERT_EQ(iwvc_push_console_level(c, nullptr, 1, fields), 0);
    itcn_set_message_text(c, "Saved", 5, 0);
    ASSERT_EQ(itcn_repaint_console(c), 0);
    auto *h = static_cast<itcnpch *>(c->console_record)->console;
    ui_window *window = uivwgw(tk, h->status_view);
    const win_dc *raster = win_window_raster(static_cast<win_window *>(ui0mgwh(tk, window)));
    ui_point origin{0, 0}, at{}, corner{};
    uivwtd(tk, h->status_view, &origin, &at);
    // Both origins are translated the same way, so their difference is the status view's place in
    // the window's raster.
    uivwtd(tk, uiwnzTopView(window), &origin, &corner);
    // Pure red, 0x0000FF, counts below, while the grey 0xC0C0C0 fails because its green and blue
    // are not under 0x70.
    int32_t red = 0;
    for (int y = at.y - corner.y; y < at.y - corner.y + h->line1_bottom; ++y)
        for (int x = at.x - corner.x; x < at.x - corner.x + 100; ++x) {
            const uint32_t p = win_dc_get_pixel(raster, x, y);
            // The raster keeps red in the low byte; text is drawn smoothed, so a red pixel is one
            // whose red clearly leads.
            red += (p & 0xFF) > 0x90 && ((p >> 8) & 0xFF) < 0x70 && ((p >> 16) & 0xFF) < 0x70;
        }
    EXPECT_GT(red, 10);
    // The fill stays the console's grey: the attribute gives no background.
    EXPECT_EQ(win_dc_get_pixel(raster, at.x - corner.x + 150, at.y - corner.y + 4), 0xC0C0C0u);
    itcn_pop_console(c);
}

TEST_F(Attributes, AFormsDefinitionsAreFoundByNameAndGiveTheirColoursAndPattern)
{
    ASSERT_EQ(ittb_load_logical_attrs(c), 0);
    itcn_visual_cache caches[3]{};
    const itcn_visual_def defs[3] = {
        {&caches[0], "Header", "Both", 3, 5, 17, nullptr, 0, 0, 0, 0, 0},
        {&caches[1], "Footer", "OnlyCm", 1, 2, 255, nullptr, 0, 0, 0, 0, 0x1},
        {&caches[2], "", nullptr, 0, 0, 200, nullptr, 0, 0, 0, 0, 0},
    };
    EXPECT_EQ(itcn_lookup_name(c, defs, "footer", 3), 2);  // as the language compares names
    EXPECT_EQ(itcn_lookup_name(c, defs, "", 3), 0);
    EXPECT_EQ(itcn_lookup_name(c, defs, "Body", 3), 0);
    // Numbers count from 1, so 2 is defs[1], and 0 and 4 fall outside the three.
    EXPECT_EQ(itcn_entry_at(defs, 2, 3), &defs[1]);
    EXPECT_EQ(itcn_entry_at(defs, 0, 3), nullptr);
    EXPECT_EQ(itcn_entry_at(defs, 4, 3), nullptr);

    const int32_t table[6] = {10, 11, 12, 13, 14, 15};
    struct row {
        int32_t number;
        bool colour_display;
        int32_t foreground, background;
        const char *pattern;
    };
    // On a display without colour the pair comes from these two. Rows 1 and 3 expect 100 on 200,
    // while row 2, the one definition whose last field is 0x1, expects them swapped.
    c->colours[0] = 100, c->colours[1] = 200;
    // In the colour row the definition's 3 and 5 index the table: table[3] is 13 and table[5] is
    // 15.
    for (const row &r : {row{1, true, 13, 15, "gray50"}, row{1, false, 100, 200, "gray50"},
                         row{2, false, 200, 100, "transparent"}, row{3, false, 100, 200, "weave3"}}) {
        SCOPED_TRACE(r.number);
        if (r.colour_display) c->display_flags |= ICVBAF_COLOUR_DISPLAY;
        else c->display_flags &= ~ICVBAF_COLOUR_DISPLAY;
        // A fresh record for each row, so that no value left by the row before can pass the
        // checks.
        ui_view_attrs record{};
        ASSERT_EQ(itcn_apply_visual_attr(c, nullptr, r.number, 0, 0, nullptr, 0, defs, 3, table, &record), 0);
        // Requires these three bits and lets others be set as well.
        EXPECT_EQ(record.mask & (0x4000u | 0x8000u | 0x10000u), 0x4000u | 0x8000u | 0x10000u);
        EXPECT_EQ(record.foreground, r.foreground);
        EXPECT_EQ(record.background, r.background);
        EXPECT_STREQ(record.pattern.text, r.pattern);
    }
    // In character mode the definition's logical attribute stands for it.
    c->platform_kind = 5;
    ui_view_attrs record{};
    ASSERT_EQ(itcn_apply_visual_attr(c, nullptr, 2, 0, 0, nullptr, 7, defs, 3, table, &record), 0);
    EXPECT_EQ(caches[1].position, ittb_find_attr_by_name(c, "OnlyCm"));
    // Guards the comparison above, which would also hold if the name were unknown and both sides
    // were 0.
    EXPECT_NE(caches[1].position, 0);
}

}  // namespace
