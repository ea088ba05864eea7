// The list view "mtlist" on the headless window system: the vertical bar's units of k rows
// past 32767, moves over rows that cannot become current, keys of its binding group and clicks
// reported as notifications, and a right-to-left list drawn as the mirror of a left-to-right one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "icvbaf.h"
#include "it.h"
#include "kolvane.h"
#include "rem.h"
#include "utt.h"
#include "win.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "win_dc.h"
#include "terminal_keys.h"

namespace {

struct rows {
    int32_t count = 0;
    int32_t selectable_every = 1;  // every n-th row may become current
    std::vector<uint32_t> notes;
};

char *cell(hicgc c, void *data, int32_t row, int32_t column, int32_t *right)
{
    (void)data;
    char text[32];
    std::snprintf(text, sizeof text, column == 1 ? "Order %d" : "%d.00", int(row * 10));
    *right = column == 2;
    auto *out = static_cast<char *>(icgc_alloc(c, std::strlen(text) + 1));
    std::memcpy(out, text, std::strlen(text) + 1);
    return out;
}
int32_t count(hicgc, void *data) { return static_cast<rows *>(data)->count; }
int32_t selectable(hicgc, void *data, int32_t row) { return row % static_cast<rows *>(data)->selectable_every == 0; }

int owner(ut_context *, ui_event *event, void *data)
{
    const uint32_t code = uint32_t(event->word[0]);
    if (code >= ITLM_DOUBLE_CLICK && code <= ITLM_ACCEPT) static_cast<rows *>(data)->notes.push_back(code);
    return 0;
}

const itbt_list_column kColumns[2] = {{160, "Order", 1}, {100, "Amount", 2}};

struct ListView : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    hicgc c = nullptr;
    ut_context *tk = nullptr;
    ui_window *window = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.common;
        ASSERT_EQ(icvbaf_start_ui(c, 0x36F, 0, nullptr, "Lists", nullptr, nullptr, 1), 0);
        tk = c->application;
        ASSERT_NE(c->list_class, nullptr);  // the start registers the class
        window = uiwnzCreatePopup(tk, 3, "Orders", 300, 200);
        ASSERT_NE(window, nullptr);
        uiwnsh(tk, window);
    }
    void TearDown() override
    {
        if (window) uiwnzCloseWindow(tk, window);
        icvbaf_shutdown_ui(c);
    }
    itlm_list_view *make(rows &data, int32_t direction = 1, int32_t key_group = 2)
    {
        itlm_list_attrs a{};
        a.mask = 0x1 | 0x2 | 0x4 | 0x20 | 0x40 | 0x100 | 0x200 | 0x800 | 0x1000 | 0x2000 | 0x400000;
        a.context = c;
        a.cell_text = cell;
        a.row_count = count;
        a.row_selectable = selectable;
        a.columns = kColumns;
        a.column_count = 2;
        a.client_data = &data;
        a.vertical_bar = 1;
        a.titles = 1;
        a.display = 0x0020;
        a.key_group = key_group;
        a.direction = direction;
        ui_view_attrs v{};
        v.mask = 0x1 | 0x4 | 0x10;
        v.callback = owner;
        v.user_data = &data;
        v.x = 0, v.y = 0, v.width = 300, v.height = 200;
        ui_view *view = uivwc(tk, static_cast<ui_view_class *>(c->list_class), uiwnzContentView(window), &v, &a);
        EXPECT_NE(view, nullptr);
        itlm_list_view *l = itlm_list_of(view);
        if (l) itlm_list_reset(c, l, nullptr, 0);
        return l;
    }
    ui_view *list_view(itlm_list_view *l)
    {
        for (ui_view *v = uivwgz(tk, uiwnzContentView(window)); v; v = uivwga(tk, v))
            if (itlm_list_of(v) == l) return v;
        return nullptr;
    }
    ui_scrollbar_attrs bar(itlm_list_view *l)
    {
        ui_scrollbar_attrs a{};
        a.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE;
        uisbg(tk, itlm_list_vertical_bar(l), &a);
        return a;
    }
};

TEST_F(ListView, PastThirtyTwoThousandSevenHundredSixtySevenRowsTheBarCountsPairs)
{
    struct row {
        int32_t rows, maximum, k;
    };
    for (const row &r : {row{32767, 32766, 1}, row{32768, 16384, 2}, row{65535, 21845, 3}}) {
        SCOPED_TRACE(r.rows);
        rows data;
        data.count = r.rows;
        itlm_list_view *l = make(data);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(bar(l).maximum, r.maximum);
        ASSERT_EQ(itlm_list_set_current(c, l, r.rows), 0);  // the last row
        EXPECT_EQ(itlm_list_current_row(c, l), r.rows);
        const int16_t value = bar(l).thumbvalue;
        EXPECT_GT(value, 0);
        EXPECT_LE(value, r.maximum);
        EXPECT_LE(value * r.k, r.rows);  // the value counts units of k rows
        itlm_list_destroy(c, l);
    }
}

TEST_F(ListView, MovesSkipRowsThatCannotBeCurrentAndAnEmptyListMovesNothing)
{
    rows data;
    data.count = 9;
    data.selectable_every = 2;
    itlm_list_view *l = make(data);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(itlm_list_current_row(c, l), 2);  // the first row that may be current
    itlm_list_move(c, l, 1, 2);
    EXPECT_EQ(itlm_list_current_row(c, l), 4);
    itlm_list_move(c, l, 1, 1);
    itlm_list_move(c, l, 1, 1);
    EXPECT_EQ(itlm_list_current_row(c, l), 2);  // nothing above row 2 may be current
    itlm_list_move(c, l, 100, 2);
    EXPECT_EQ(itlm_list_current_row(c, l), 8);  // a page down stops at the last such row

    rows none;
    itlm_list_view *empty = make(none);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(itlm_list_current_row(c, empty), 0);
    itlm_list_move(c, empty, 1, 2);
    EXPECT_EQ(itlm_list_current_row(c, empty), 0);
}

TEST_F(ListView, KeysOfItsGroupMoveAndClicksChooseWithNotifications)
{
    // The list group: the arrows and Return.
    const std::string path = scratch.path("terminal.res");
    rem_file_request request{0x11, path.c_str(), 0, nullptr, nullptr, 1};
    auto *file = remfcr(tk, &request);
    ASSERT_NE(file, nullptr);
    c->resource_file = file;
    store_key_group(tk, file, "listvalues", {{"DOWN", 1307, "key"}, {"UP", 1306, "key"}, {"RETURN", 1000, "key"}});
    ASSERT_EQ(ittb_load_keymap(c, 2), 0);

    rows data;
    data.count = 20;
    itlm_list_view *l = make(data);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(itlm_list_focus(c, l), 0);
    ittl_flush_events(c);
    for (uint32_t key : {0x28u, 0x28u, 0x26u, 0x0Du}) {
        win_key_input(WIN_KEYDOWN, key, key == 0x0D ? 0x0D : 0);
        win_key_input(WIN_KEYUP, key, 0);
    }
    ittl_flush_events(c);
    EXPECT_EQ(itlm_list_current_row(c, l), 2);
    EXPECT_EQ(data.notes, (std::vector<uint32_t>{ITLM_LINE_DOWN, ITLM_LINE_DOWN, ITLM_LINE_UP, ITLM_ACCEPT}));

    // A click on row 5 (the title row above the rows), then one on the title row.
    data.notes.clear();
    ui_rect content{};
    ASSERT_EQ(itlm_list_content_rect(tk, l, &content), 0);
    ui_view *view = nullptr;
    for (ui_view *v = uivwgz(tk, uiwnzContentView(window)); v; v = uivwga(tk, v))
        if (itlm_list_of(v) == l) view = v;
    ASSERT_NE(view, nullptr);
    ui_view *drawn = uivwgz(tk, view);
    int16_t row_height = 0;
    {
        ui_font_metrics fm{};
        fm.mask = 0xFFF;
        ASSERT_EQ(uifngm(tk, static_cast<ui_font *>(c->fonts[0]), &fm), 0);
        row_height = int16_t(fm.height + fm.external_leading);
    }
    for (int16_t y : {int16_t(row_height * 5 + 2), int16_t(2)}) {
        ui_event click{};
        click.word[0] = UIEV_BUTTON_DOWN;
        click.word[1] = reinterpret_cast<uintptr_t>(drawn);
        click.word[2] = 10;
        click.word[3] = uint16_t(y);
        click.word[5] = 1;
        uiedvw(tk, drawn, &click);
    }
    EXPECT_EQ(itlm_list_current_row(c, l), 5);
    EXPECT_EQ(data.notes, (std::vector<uint32_t>{ITLM_CLICK}));  // the title row sends nothing
}

TEST_F(ListView, RightToLeftMirrorsTheBarTitlesAndCells)
{
    rows data;
    data.count = 3;
    c->right_to_left = 1;
    TemporaryFolder folder("frtui-list");
    struct seen {
        int16_t content_x;
        int left, right;  // the ink of the title band, without the bar
    } look[2]{};
    for (int32_t direction : {1, 2}) {
        itlm_list_view *l = make(data, direction);
        ASSERT_NE(l, nullptr);
        for (int i = 0; i < 5; ++i) {
            int quit = 0;
            uiwsrnb(tk, &quit);
        }
        ui_rect content{};
        ASSERT_EQ(itlm_list_content_rect(tk, l, &content), 0);
        const std::string png = folder.file(direction == 1 ? "ltr.png" : "rtl.png");
        auto *system = static_cast<win_window *>(ui0mgwh(tk, window));
        ASSERT_EQ(win_dc_write_png(win_window_raster(system), png.c_str()), 0);
        ui_font_metrics fm{};
        fm.mask = 0xFFF;
        ASSERT_EQ(uifngm(tk, static_cast<ui_font *>(c->fonts[0]), &fm), 0);
        const int height = fm.height + fm.external_leading - 1;
        // WxH+X+Y of what is drawn in the title band of the content view.
        // The box round the dark pixels of the title band (inside the content view's edges).
        const std::string box =
            run_command("convert " + png + " -crop " + std::to_string(content.width - 8) + "x" +
                        std::to_string(height - 2) + "+" + std::to_string(content.x + 4) +
                        "+1 +repage -colorspace Gray -threshold 50% -format '%@' info:");
        int w = 0, h = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y), 4) << box;
        look[direction - 1] = seen{content.x, x, x + w};
        itlm_list_destroy(c, l);
        ittl_flush_events(c);
    }
    EXPECT_EQ(look[0].content_x, 0);
    EXPECT_GT(look[1].content_x, 0);  // the bar stands at the left
    EXPECT_LT(look[0].left, 8);  // "Order" starts the title row, "Amount" ends it short of the edge
    EXPECT_LT(look[0].right, 220);
    EXPECT_GT(look[1].left, 60);  // mirrored: "Amount" first, "Order" at the far edge
    EXPECT_GT(look[1].right, 260);
    c->right_to_left = 0;
}

}  // namespace
