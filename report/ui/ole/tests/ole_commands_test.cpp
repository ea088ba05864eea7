// Objects of a report on a machine without object servers: the natural size a presentation
// caches and the layout size the formatter gets for it, the container's verb and Convert
// commands, the Object item, Show Objects, and linked objects, which a batch run leaves as
// they were drawn while the links dialogs answer as cancelled.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "ca_context.h"
#include "format.h"
#include "hfk_objects.h"
#include "kolvane.h"
#include "ole.h"
#include "ole_container.h"
#include "ole_dialogs.h"
#include "ole_objects.h"
#include "run_context.h"
#include "win.h"
#include "win_dc.h"

namespace {

std::vector<std::string> shown;
void keep_shown(run_context *, const char *text)
{
    shown.push_back(text);
}

intptr_t quiet(win_window *, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

const GUID kStaticDib{0x00000316, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID kSheet{0x00020820, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void write_stream(IStorage *storage, const char *name, const std::vector<uint8_t> &bytes)
{
    IStream *s = nullptr;
    ASSERT_EQ(storage->CreateStream(name, 0x12, &s), 0);
    uint32_t written = 0;
    s->Write(bytes.data(), uint32_t(bytes.size()), &written);
    s->Release();
}

// A presentation header for the content aspect with an extent of width x height HIMETRIC and
// no data.
std::vector<uint8_t> presentation(int32_t width, int32_t height)
{
    std::vector<uint8_t> p;
    for (uint32_t v : {0xFFFFFFFFu, 8u, 4u, 1u, 0xFFFFFFFFu, 0u, 0u, uint32_t(width), uint32_t(height), 0u}) put32(p, v);
    return p;
}

// The link stream of a linked object: its update option and an absolute source moniker of
// `source` bytes (0: a link whose source is gone).
std::vector<uint8_t> link_stream(uint32_t option, uint32_t source)
{
    std::vector<uint8_t> p;
    for (uint32_t v : {0x02000001u, 1u, option, 0u, 0u, 0u, source}) put32(p, v);
    p.resize(p.size() + source, 'x');
    return p;
}

// A presentation caching a 2 x 2 bitmap of 24 bits: red and green on top, blue and white below
// (rows bottom up, each pixel blue, green, red).
std::vector<uint8_t> bitmap_presentation()
{
    std::vector<uint8_t> dib;
    for (uint32_t v : {40u, 2u, 2u}) put32(dib, v);
    dib.push_back(1), dib.push_back(0), dib.push_back(24), dib.push_back(0);
    for (int i = 0; i < 6; i++) put32(dib, 0);
    const uint8_t rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    dib.insert(dib.end(), rows, rows + 16);
    std::vector<uint8_t> p;
    for (uint32_t v : {0xFFFFFFFFu, 8u, 4u, 1u, 0xFFFFFFFFu, 0u, 0u, 2540u, 2540u, uint32_t(dib.size())}) put32(p, v);
    p.insert(p.end(), dib.begin(), dib.end());
    return p;
}

// A report's object storage in memory with boilerplate objects in it, and a container over it.
struct Objects {
    run_context *rc = run_context_create(2);
    IStorage *pool = nullptr;
    ole_container *container = nullptr;
    ole_object_holder holder{};
    std::vector<ole_tenant *> tenants;

    explicit Objects(int32_t list_mode)
    {
        ole_start(rc);
        EXPECT_EQ(ole_storage_on_global(nullptr, 1, 0x1012, &pool, nullptr), 0);
        EXPECT_EQ(container_new(nullptr, nullptr, rc, list_mode, &container), 0);
        container_set_storage(container, pool);
        holder.rc = rc;
        holder.container = container;
        holder.storage = pool;
    }
    ~Objects()
    {
        for (ole_tenant *&t : tenants) ole_tenant_release_ref(&t, 0, nullptr);
        container_release_holder_ref(container);
        pool->Release();
        ole_shutdown(rc);
        run_context_destroy(rc);
    }
    // Object `number` with a presentation of the given extent (or the bytes given); a link
    // when option is not 0.
    ole_tenant *add(uint32_t number, int32_t width, int32_t height, uint32_t option = 0, uint32_t source = 0,
                    const std::vector<uint8_t> *cached = nullptr)
    {
        IStorage *sub = nullptr;
        const std::string name = "Tenant " + std::to_string(number);
        EXPECT_EQ(pool->CreateStorage(name.c_str(), 0x12, &sub), 0);
        WriteClassStg(sub, option ? kSheet : kStaticDib);
        write_stream(sub, "\x02OlePres000", cached ? *cached : presentation(width, height));
        if (option)
            write_stream(sub, "\x01Ole", link_stream(option, source));
        sub->Commit(0);
        sub->Release();
        ole_tenant *t = nullptr;
        EXPECT_EQ(tenant_new(container, number, &t), 0);
        const ole_placement none{};
        EXPECT_EQ(tenant_load(t, pool, nullptr, &none), 0);
        tenants.push_back(t);
        return t;
    }
    uint32_t last_message() { return caxerget(rc->ca, -1) ? caxerget(rc->ca, -1)->code : 0; }
};

// The formatter's layout size of an object: its natural size in screen pixels (96 an inch),
// back in layout units of a display of 8192 units and 96 pixels an inch. A size that reaches
// 32767 pixels either way has no layout size.
TEST(TenantSize, TheNaturalSizeComesBackInLayoutUnitsBelow32767Pixels)
{
    struct Case {
        int32_t natural[2];
        int32_t layout[2];
    } cases[] = {
        {{2540, 1270}, {8192, 4096}},        // 96 x 48 pixels
        {{5080, -2540}, {16384, 8192}},      // a negative height is kept positive
        {{866962, 2540}, {0, 0}},            // 32767 pixels wide
        {{866938, 2540}, {32766 * 8192 / 96, 8192}},  // 32766: still a size
        {{2540, 900000}, {0, 0}},
    };
    Objects o(1);
    fmt_state state{};
    state.ole_holder = &o.holder;
    o.rc->formatter_state = &state;
    int32_t w = -1, h = -1;
    ole_tenant *first = o.add(1, 2540, 1270);
    // Without a display the formatter gets no size.
    EXPECT_EQ(ole_tenant_get_size(o.rc, first, &w, &h), 4001);
    EXPECT_EQ(w, 0);
    vg_context display{};
    display.dpi_x = display.dpi_y = 96;
    display.util.units_per_inch_x = display.util.units_per_inch_y = 8192;
    o.container->display = &display;
    uint32_t number = 2;
    for (const Case &c : cases) {
        ole_tenant *t = o.add(number++, c.natural[0], c.natural[1]);
        ASSERT_EQ(ole_tenant_get_size(o.rc, t, &w, &h), 0) << c.natural[0];
        EXPECT_EQ(w, c.layout[0]) << c.natural[0] << "x" << c.natural[1];
        EXPECT_EQ(h, c.layout[1]) << c.natural[0] << "x" << c.natural[1];
    }
    // An object that caches no presentation has no natural size.
    IStorage *bare = nullptr;
    ASSERT_EQ(o.pool->CreateStorage("Tenant 40", 0x12, &bare), 0);
    WriteClassStg(bare, kStaticDib);
    bare->Release();
    ole_tenant *blank = nullptr;
    ASSERT_EQ(tenant_new(o.container, 40, &blank), 0);
    const ole_placement none{};
    ASSERT_EQ(tenant_load(blank, o.pool, nullptr, &none), 0);
    o.tenants.push_back(blank);
    EXPECT_EQ(ole_tenant_get_size(o.rc, blank, &w, &h), 4001);
    o.rc->formatter_state = nullptr;
}

// The natural size a loaded object gets decides how it is drawn: 200 x 100 in a box of
// 100 x 100 keeps its proportions from the top-left corner unless the container shows a list.
TEST(TenantSize, ALoadedObjectIsDrawnWithItsPresentationsProportions)
{
    for (int32_t list_mode : {0, 1}) {
        Objects o(list_mode);
        ole_tenant *t = o.add(3, 200, 100);
        ole_placement p{};
        p.layout[2] = p.layout[3] = 100;
        p.flags = 1;
        tenant_set_placement(t, &p, nullptr);
        int32_t b[4];
        tenant_draw_bounds(t, 0, b);
        const std::vector<int32_t> expected = list_mode ? std::vector<int32_t>{0, 0, 101, 101}
                                                        : std::vector<int32_t>{0, 0, 100, 50};
        EXPECT_EQ(std::vector<int32_t>(b, b + 4), expected);
    }
}

// An object is drawn from its cached bitmap, stretched to its device rectangle: in a display
// right to left within a width of 200, an object at x 10 and 30 wide lands at 160. An open
// object is shaded and an outlined one outlined, except on a plain surface (printing). One
// caching no bitmap draws nothing.
TEST(TenantDrawing, TheCachedBitmapFillsTheDeviceRectangle)
{
    Objects o(1);
    const std::vector<uint8_t> picture = bitmap_presentation();
    ole_tenant *t = o.add(1, 0, 0, 0, 0, &picture);
    vg_context display{};
    vg_reading_direction direction{1, 200, 1, 1};
    display.direction = &direction;
    o.container->display = &display;
    ole_placement p{};
    const int32_t layout[4] = {10, 4, 19, 9};  // 20 x 10 pixels
    std::memcpy(p.layout, layout, sizeof layout);
    p.flags = 1;
    tenant_set_placement(t, &p, nullptr);
    win_dc *dc = win_dc_create(220, 40);
    const uint32_t white = 0xFFFFFF, red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    for (int32_t layout_direction : {1, 2}) {
        direction.layout = layout_direction;
        win_dc_set_brush_solid(dc, 0x808080);
        win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
        win_dc_rectangle(dc, 0, 0, 221, 41);
        EXPECT_EQ(tenant_draw(t, dc, 1), 0);
        const int x = layout_direction == 2 ? 200 - 20 - 10 : 10;
        for (const Probe &k : {Probe{x, 4, red}, Probe{x + 19, 4, green}, Probe{x, 13, blue}, Probe{x + 19, 13, white},
                               Probe{x - 1, 4, 0x808080}, Probe{x + 20, 13, 0x808080}})
            EXPECT_EQ(win_dc_get_pixel(dc, k.x, k.y), k.colour) << layout_direction << " at " << k.x << "," << k.y;
    }
    // The example of a mirrored display: x 10, 30 wide, in a width of 200.
    ole_placement narrow{};
    const int32_t at10[4] = {10, 0, 29, 9};
    std::memcpy(narrow.layout, at10, sizeof at10);
    narrow.flags = 1;
    tenant_set_placement(t, &narrow, nullptr);
    int32_t b[4];
    tenant_draw_bounds(t, 200, b);
    EXPECT_EQ(b[0], 160);

    int32_t shaded[4], outlined[4], shadings = 0, outlines = 0, before_shadings = 0, before_outlines = 0;
    ole_standin_ui_drawn(shaded, outlined, &before_shadings, &before_outlines);
    tenant_set_open(t, 1);
    tenant_set_show_objects(t, 1);
    tenant_draw(t, dc, 1);
    ole_standin_ui_drawn(shaded, outlined, &shadings, &outlines);
    EXPECT_EQ(shadings, before_shadings);  // printing: neither
    EXPECT_EQ(outlines, before_outlines);
    tenant_draw(t, dc, 0);
    ole_standin_ui_drawn(shaded, outlined, &shadings, &outlines);
    EXPECT_EQ(shadings, before_shadings + 1);
    EXPECT_EQ(outlines, before_outlines + 1);
    EXPECT_EQ(outlined[0], shaded[0] + 2);  // the outline 2 pixels inside the bounds
    EXPECT_EQ(outlined[3], shaded[3] - 2);

    ole_tenant *blank = o.add(2, 100, 100);
    tenant_set_placement(blank, &p, nullptr);
    win_dc_rectangle(dc, 0, 0, 221, 41);
    EXPECT_EQ(uint32_t(tenant_draw(blank, dc, 1)), OLE_E_BLANK);
    EXPECT_EQ(win_dc_get_pixel(dc, 10, 4), 0x808080u);
    win_dc_destroy(dc);
    o.container->display = nullptr;
}

// The verb commands: 32667 and up run verb n - 32667 on the current object, 32767 is Convert,
// anything outside does nothing. No object has a server here, so a verb is refused (4041,
// then 4008 shown) and Convert of a picture beeps.
TEST(ObjectCommands, VerbsAndConvertOnAnObjectWithoutAServer)
{
    Objects o(0);
    int dummy_object = 0;
    ole_tenant *t = o.add(5, 100, 100);
    ASSERT_EQ(tenant_bind(t, &dummy_object, nullptr, o.container), 0);
    container_select_object(o.container, nullptr, &dummy_object, nullptr, nullptr);
    ASSERT_EQ(container_current_tenant(o.container), t);

    const int beeps = win_beep_count();
    for (int32_t command : {32666, 32768, 0, -1})
        ole_object_command(&o.holder, command);
    EXPECT_EQ(win_beep_count(), beeps);
    EXPECT_EQ(o.rc->pending_code, 0u);

    ole_object_command(&o.holder, 32767);
    EXPECT_EQ(win_beep_count(), beeps + 1);  // a picture cannot be converted

    o.rc->message_hook = keep_shown;
    o.rc->hook_active = 1;
    shown.clear();
    ole_object_command(&o.holder, 32667);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("4008"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("4041"), std::string::npos) << shown[0];
    EXPECT_EQ(o.rc->pending_code, 0u);  // shown and cleared
    o.rc->hook_active = 0;

    // Double-clicking the object: the primary verb, refused, said as 4041 then 4009.
    win_register_class("ole-commands", quiet);
    win_window *window = win_create("ole-commands", "Report - sales", 0, 0, 0, 100, 100, nullptr);
    o.container->display_window = window;
    EXPECT_EQ(ole_activate_object(nullptr, &o.holder, nullptr, &dummy_object), 4009);
    // An object open in its server's window is only brought forward.
    tenant_set_open(t, 1);
    EXPECT_EQ(ole_activate_object(nullptr, &o.holder, nullptr, &dummy_object), 0);
    tenant_set_open(t, 0);
    EXPECT_EQ(container_do_verb(o.container, 0, nullptr), HRESULT(OLE_E_STATIC));
    win_destroy(window);
    o.container->display_window = nullptr;
}

// Show Objects toggled twice gives every object its outline back as it was.
TEST(ObjectCommands, ShowObjectsTwiceRestoresEveryOutline)
{
    Objects o(0);
    int objects[2];
    for (uint32_t i = 0; i < 2; i++) tenant_bind(o.add(i + 1, 10, 10), &objects[i], nullptr, o.container);
    ole_toggle_show_objects(&o.holder);
    for (ole_tenant *t : o.tenants) EXPECT_TRUE(t->state & TENANT_SHOW_OUTLINE);
    ole_toggle_show_objects(&o.holder);
    for (ole_tenant *t : o.tenants) EXPECT_FALSE(t->state & TENANT_SHOW_OUTLINE);
}

// What a tenant's change or new place tells the geometry display: the view and the two flags
// by whether the container shows a list and whether the display's window is active; away from
// it and out of list mode only a frame object that knows its run gives the run's current
// window. Nothing without a graphic object, a display or a geometry display.
struct heard_geometry {
    void *display, *object;
    int32_t current_window, first, second;
};
std::vector<heard_geometry> heard;
void hear_geometry(run_context *, void *display, void *object, int32_t current_window, int32_t first, int32_t second)
{
    heard.push_back({display, object, current_window, first, second});
}

TEST(ObjectCommands, ChangesAndPlacementsReachTheGeometryDisplayWithTheirFlags)
{
    win_register_class("ole-geometry", quiet);
    win_window *shown_in = win_create("ole-geometry", "Layout: sales", 0, 0, 0, 100, 100, nullptr);
    win_window *other = win_create("ole-geometry", "Report - sales", 0, 0, 0, 100, 100, nullptr);
    ASSERT_NE(shown_in, nullptr);
    int display = 0, object = 0;
    struct row {
        int32_t list_mode;
        bool active, placed;
        int32_t current_window, first, second;
    };
    for (const row &r : {row{1, true, false, 0, 1, 0}, row{1, false, false, 0, 1, 1}, row{1, true, true, 0, 1, 1},
                         row{0, true, false, 0, 0, 0}, row{0, false, false, 1, 0, 1}, row{0, true, true, 1, 0, 1}}) {
        Objects o(r.list_mode);
        ASSERT_EQ(ole_register_window(o.rc, other), 0);
        o.container->frame = o.rc->ole->frame;
        ole_tenant *t = o.add(3, 100, 100);
        heard.clear();
        tenant_notify_changed(t);  // no geometry display, no graphic object
        ole_set_geometry_display(o.rc, hear_geometry);
        tenant_notify_changed(t);
        ASSERT_EQ(tenant_bind(t, &object, nullptr, o.container), 0);
        tenant_notify_placed(t);  // no display yet
        EXPECT_TRUE(heard.empty());
        o.container->display = &display;
        o.container->display_window = shown_in;
        win_activate(r.active ? shown_in : other);
        r.placed ? tenant_notify_placed(t) : tenant_notify_changed(t);
        ASSERT_EQ(heard.size(), 1u) << r.list_mode << r.active << r.placed;
        EXPECT_EQ(heard[0].display, &display);
        EXPECT_EQ(heard[0].object, &object);
        EXPECT_EQ(heard[0].current_window, r.current_window) << r.list_mode << r.active << r.placed;
        EXPECT_EQ(heard[0].first, r.first) << r.list_mode << r.active << r.placed;
        EXPECT_EQ(heard[0].second, r.second) << r.list_mode << r.active << r.placed;
        // Show Objects and an object opening in its server's window are changes (a list of
        // tenants is walked for the first, the display's bound objects otherwise); a display
        // mode container whose frame knows no run shows nothing away from the active window.
        ca_list *list = ole_list_create(o.rc);
        ole_list_append(o.rc, list, t);
        container_set_tenant_list(o.container, list);
        heard.clear();
        ole_toggle_show_objects(&o.holder);
        tenant_set_open(t, 1);
        EXPECT_EQ(heard.size(), 2u);
        container_set_tenant_list(o.container, nullptr);
        ole_list_destroy(o.rc, list);
        o.container->frame = nullptr;
        heard.clear();
        tenant_notify_placed(t);
        EXPECT_EQ(heard.size(), r.list_mode ? 1u : 0u);
        ole_unregister_window(o.rc);
    }
    win_destroy(shown_in);
    win_destroy(other);
}

// The Object item of an object without verbs is the plain item, labelled "Object" with its
// mnemonic, not enabled and without entries.
TEST(ObjectCommands, AnObjectWithoutVerbsGetsThePlainObjectItem)
{
    Objects o(0);
    ole_verb_menu *menu = ole_verb_menu_new(o.add(7, 10, 10));
    ASSERT_NE(menu, nullptr);
    const ui_menu_item_record *item = ole_verb_menu_item(menu);
    EXPECT_EQ(std::string(item->label.text), "Object");
    EXPECT_EQ(item->mnemonic, 'O');
    EXPECT_EQ(item->enabled, 0);
    EXPECT_EQ(item->id, 32767);
    EXPECT_EQ(item->submenu.nitems, 0);
    ole_verb_menu_free(menu);
    // A graphic object without a tenant leaves the item alone.
    int stranger = 0;
    EXPECT_EQ(ole_build_verb_menu(&stranger, o.container, nullptr), 1);
}

// Linked objects: a link with a source is linked, one whose source is gone is a picture. A
// batch run updates no link (binding one would start the program its source names); the
// progress dialog and the prompt answer as cancelled; manual links are left alone, and
// OleDoNotUpdateLinks stops it all.
TEST(Links, ABatchRunBindsNoLinkAndTheDialogsAnswerCancel)
{
    Objects o(1);
    ole_tenant *automatic = o.add(1, 10, 10, 1, 20);
    ole_tenant *manual = o.add(2, 10, 10, 2, 20);
    ole_tenant *gone = o.add(3, 10, 10, 1, 0);
    ole_tenant *picture = o.add(4, 10, 10);
    EXPECT_EQ(automatic->type, TENANT_LINKED);
    EXPECT_EQ(manual->type, TENANT_LINKED);
    EXPECT_EQ(gone->type, TENANT_STATIC);
    EXPECT_EQ(uint32_t(tenant_do_verb(gone, 0, nullptr)), OLE_E_STATIC);
    EXPECT_EQ(picture->type, TENANT_STATIC);

    ca_list *page = ole_list_create(o.rc);
    for (ole_tenant *t : o.tenants) ole_list_append(o.rc, page, t);
    container_set_tenant_list(o.container, page);
    int32_t links = 0, automatic_links = 0;
    ca_list *found = nullptr;
    EXPECT_EQ(container_collect_links(o.container, &found, &links, &automatic_links), 1);
    EXPECT_EQ(links, 3);  // the link without a source still answers as a link
    EXPECT_EQ(automatic_links, 2);
    EXPECT_EQ(ole_list_first(o.rc, found), automatic);
    ole_list_destroy(o.rc, found);
    container_set_tenant_list(o.container, nullptr);

    const int32_t updates = ole_standin_link_updates();
    o.rc->ole->update_links_prompt = 1;
    for (int32_t silent : {1, 0}) {
        EXPECT_EQ(ole_update_links(&o.holder, page, "OLE Fields", silent), 0);
        EXPECT_EQ(ole_standin_link_updates(), updates) << silent;
        EXPECT_EQ(o.rc->pending_code, 0u);
    }
    EXPECT_EQ(o.container->tenants, nullptr);  // the page's list was lent for the update only

    // The links dialog's own requests reach the link: an update is counted, Cancel Link makes
    // the object a picture.
    ole_link_container *lc = nullptr;
    ca_list *copy = ole_list_create(o.rc);
    ole_list_append(o.rc, copy, automatic);
    ASSERT_EQ(link_container_new(o.container, copy, &lc), 0);
    auto *dialog = reinterpret_cast<IOleUILinkContainer *>(lc);
    void *link = dialog->GetNextLink(nullptr);
    ASSERT_EQ(link, automatic);
    EXPECT_EQ(dialog->GetNextLink(link), nullptr);
    uint32_t option = 0;
    EXPECT_EQ(dialog->GetLinkUpdateOptions(link, &option), 0);
    EXPECT_EQ(option, 1u);
    EXPECT_EQ(dialog->UpdateLink(link, 1, 0), 0);
    EXPECT_EQ(ole_standin_link_updates(), updates + 1);
    EXPECT_EQ(dialog->CancelLink(link), 0);
    EXPECT_EQ(automatic->type, TENANT_STATIC);
    dialog->Release();
    EXPECT_EQ(container_edit_links(o.container, nullptr), 0);  // nothing is collected without a list

    o.rc->ole->do_not_update_links = 1;
    EXPECT_EQ(ole_update_links(&o.holder, page, "OLE Fields", 1), 0);
    EXPECT_EQ(ole_standin_link_updates(), updates + 1);
    ole_list_destroy(o.rc, page);
}

// The links dialog of a container with links answers cancel: 4001 after the mapped failure.
TEST(Links, TheLinksDialogAnswersCancel)
{
    Objects o(1);
    ole_tenant *t = o.add(1, 10, 10, 1, 20);
    ca_list *page = ole_list_create(o.rc);
    ole_list_append(o.rc, page, t);
    container_set_tenant_list(o.container, page);
    EXPECT_EQ(ole_edit_links(&o.holder), 4001);
    EXPECT_EQ(o.last_message(), 4001u);
    // Convert of a linked object: the dialog is cancelled, nothing changes.
    container_select_object(o.container, nullptr, nullptr, nullptr, nullptr);
    o.container->current = t;
    EXPECT_EQ(uint32_t(container_convert(o.container, nullptr, nullptr)), OLE_E_CANTCONVERT);
    EXPECT_EQ(t->type, TENANT_LINKED);
    container_set_tenant_list(o.container, nullptr);
    ole_list_destroy(o.rc, page);
}

// No server makes objects: a new object of a class or from a file fails, and its sub-storage
// is gone again.
TEST(Links, NewObjectsNeedAServerAndLeaveNothingBehind)
{
    Objects o(0);
    ole_creation_record record{};
    record.number = 9;
    record.format = ole_format{0, nullptr, 1, -1, 0};
    struct Case {
        int32_t type;
        const void *source;
        uint32_t result;
    } cases[] = {{2, &kSheet, OLE_REGDB_E_CLASSNOTREG}, {3, "sheet.xls", OLE_CO_E_APPNOTFOUND},
                 {6, "sheet.xls", OLE_CO_E_APPNOTFOUND}, {5, "x", OLE_E_FAIL}, {9, "x", OLE_E_FAIL},
                 {3, nullptr, OLE_E_UNEXPECTED}};
    for (const Case &c : cases) {
        record.type = c.type;
        record.source = c.source;
        ole_tenant *t = nullptr;
        EXPECT_EQ(uint32_t(ole_tenant_create_in_storage(o.container, &record, &t)), c.result) << c.type;
        EXPECT_EQ(t, nullptr);
        char name[40];
        EXPECT_NE(o.pool->Element(0, name, sizeof name, nullptr), 0) << c.type << " left " << name;
    }
    EXPECT_EQ(ole_map_hresult(o.rc, int32_t(OLE_CO_E_APPNOTFOUND), 4004), 4004);
}

// An OLE field named by a file: the name is made whole, and the object made from the file as
// an embedded object, which needs its server: 4031, then 4004, and no tenant.
TEST(Links, AFieldFromAFileIsNamedWholeAndNeedsItsServer)
{
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const std::string cwd = here;
    struct Case {
        const char *name;
        std::string whole;
    } cases[] = {{"c:report.doc", cwd + "/report.doc"}, {"C:report.doc", "C:report.doc"},
                 {"report.doc", cwd + "/report.doc"}, {"/data/report.doc", "/data/report.doc"},
                 {"d:\\report.doc", "d:\\report.doc"}};
    Objects o(1);
    fmt_state state{};
    state.ole_holder = &o.holder;
    o.rc->formatter_state = &state;
    for (const Case &c : cases) {
        EXPECT_EQ(ole_complete_file_name(c.name), c.whole) << c.name;
        ole_tenant *t = nullptr;
        EXPECT_EQ(ole_tenant_create(o.rc, c.name, 2, &t), 4004) << c.name;
        EXPECT_EQ(t, nullptr);
        EXPECT_EQ(std::string(ole_standin_last_file()), c.whole) << c.name;
        const int32_t n = caxernerrors(o.rc->ca);
        ASSERT_GE(n, 2);
        EXPECT_EQ(caxerget(o.rc->ca, n - 2)->code, 4031u);
    }
    char name[40];
    EXPECT_NE(o.pool->Element(0, name, sizeof name, nullptr), 0) << "left " << name;
    o.rc->formatter_state = nullptr;
}

}  // namespace

namespace {

// What the test's collector answers for a display: its result and the objects it lists.
struct collected_objects {
    int32_t result = 0;
    std::vector<void *> objects;
    int32_t calls = 0;
};
collected_objects *collector_answer = nullptr;

int32_t test_collector(void *display, ca_list **list)
{
    *list = nullptr;
    ++collector_answer->calls;
    EXPECT_EQ(display, static_cast<void *>(collector_answer));
    if (collector_answer->result == 0 && !collector_answer->objects.empty()) {
        run_context *rc = run_current();
        *list = ole_list_create(rc);
        for (void *o : collector_answer->objects)
            ole_list_append(rc, *list, o);
    }
    return collector_answer->result;
}

std::vector<ole_tenant *> walk(ole_container *c)
{
    std::vector<ole_tenant *> out;
    void *cursor = nullptr;
    ole_tenant *t = nullptr;
    while (container_next_tenant(c, &cursor, &t))
        out.push_back(t);
    EXPECT_EQ(cursor, nullptr);
    return out;
}

}  // namespace

// In display mode the tenants walked are those of the display's objects in the display's order,
// an object without a tenant skipped; a collection that fails walks nothing, and a display the
// collector does not know (or a container without a display) walks the tenants bound to
// graphic objects. Show Objects reaches only the tenants walked.
TEST(ObjectCommands, ADisplaysTenantsAreThoseOfTheObjectsItsCollectorLists)
{
    Objects o(0);
    run_set_current(o.rc);
    int objects[3];
    ole_tenant *a = o.add(1, 10, 10), *b = o.add(2, 10, 10);
    o.add(3, 10, 10);
    ASSERT_EQ(tenant_bind(a, &objects[0], nullptr, o.container), 0);
    ASSERT_EQ(tenant_bind(b, &objects[2], nullptr, o.container), 0);
    collected_objects answer;
    collector_answer = &answer;
    ole_set_object_collector(o.rc, test_collector);
    using T = std::vector<ole_tenant *>;
    EXPECT_EQ(walk(o.container), (T{a, b})) << "without a display";
    EXPECT_EQ(answer.calls, 0);

    o.container->display = &answer;
    struct Case {
        int32_t result;
        std::vector<void *> listed;
        T walked;
    };
    const Case cases[] = {
        {0, {&objects[0], &objects[1], &objects[2]}, {a, b}},
        {0, {&objects[2], &objects[0]}, {b, a}},
        {0, {&objects[1]}, {}},
        {0, {}, {}},
        {1, {&objects[0]}, {}},
        {-1, {}, {a, b}},
    };
    for (const Case &c : cases) {
        answer.result = c.result;
        answer.objects = c.listed;
        EXPECT_EQ(walk(o.container), c.walked) << c.result << " " << c.listed.size();
    }
    answer.result = 0;
    answer.objects = {&objects[2]};
    ole_toggle_show_objects(&o.holder);
    EXPECT_FALSE(a->state & TENANT_SHOW_OUTLINE);
    EXPECT_TRUE(b->state & TENANT_SHOW_OUTLINE);
    ole_set_object_collector(o.rc, nullptr);
    o.container->display = nullptr;
    collector_answer = nullptr;
}
