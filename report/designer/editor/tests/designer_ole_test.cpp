// The designer's OLE objects: a report's OLE boilerplate in the layout editor are the tenants
// of the report's container (display mode), which Show Objects outlines, the context menu of
// an object names by its type, and which follow the layout as objects are made and deleted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "compound_file.h"
#include "definition.h"
#include "definition_store.h"
#include "designer_commands.h"
#include "kolvane.h"
#include "layout_editor.h"
#include "ole_container.h"
#include "ole_objects.h"
#include "rem_ui.h"
#include "runctl.h"
#include "report_editor.h"
#include "run_command.h"
#include "temporary_folder.h"
#include "vgi_editor.h"
#include "win.h"
#include "win_dc.h"
#include "win_menu.h"
#include "ymbmenu.h"

namespace {

void pump(ut_context *tk)
{
    for (int round = 0; round < 20; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list)) {}
    }
}

// A device-independent bitmap of one colour made by ImageMagick (the file's header left off).
std::vector<uint8_t> bitmap(const std::string &dir, const char *colour)
{
    int status = 0;
    run_command("convert -size 40x20 xc:'" + std::string(colour) + "' BMP3:'" + dir + "/pic.bmp'", &status);
    EXPECT_EQ(status, 0);
    std::ifstream in(dir + "/pic.bmp", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return file.size() > 14 ? std::vector<uint8_t>(file.begin() + 14, file.end()) : std::vector<uint8_t>{};
}

// The static picture's compound file with the "\x01CompObj" stream the object's program writes:
// a 28-byte header, then the user type with its length (the null counted).
std::vector<uint8_t> typed_picture(const std::vector<uint8_t> &picture, const std::string &type)
{
    std::vector<uint8_t> out;
    cf_storage *stg = cf_open_memory(picture.data(), picture.size(), 1);
    if (!stg)
        return out;
    std::vector<uint8_t> compobj(28, 0);
    compobj[0] = 1;
    compobj[2] = 0xFE;
    compobj[3] = 0xFF;
    const uint32_t length = uint32_t(type.size() + 1);
    for (int i = 0; i < 4; ++i)
        compobj.push_back(uint8_t(length >> (8 * i)));
    compobj.insert(compobj.end(), type.begin(), type.end());
    compobj.push_back(0);
    compobj.insert(compobj.end(), 12, 0);
    if (cf_stream *s = cf_stream_create(stg, "\001CompObj")) {
        cf_stream_write(s, 0, compobj.data(), compobj.size());
        cf_stream_release(s);
    }
    void *bytes = nullptr;
    size_t size = 0;
    if (cf_image(stg, &bytes, &size) == 0 && bytes) {
        out.assign(static_cast<uint8_t *>(bytes), static_cast<uint8_t *>(bytes) + size);
        std::free(bytes);
    }
    cf_release(stg);
    return out;
}

struct DesignerOle : ::testing::Test {
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    TemporaryFolder folder{"designer-ole"};

    void SetUp() override
    {
        std::vector<std::string> args{"designer"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_DESIGN, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc),
                  1);
        tk = static_cast<ut_context *>(rc->store_context);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ASSERT_EQ(uiwsst(tk, nullptr), 0);
        rem_startup start{};
        ASSERT_EQ(remsu(tk, &start), 0);
        ASSERT_NE(shell_record_create(rc), nullptr);
        rc->ui_shell->editor_opener = designer_editor_opener;
        rc->ui_shell->designer_command = designer_command_handler;
        // The designer's menus: each window it opens gets its bar, and the context menus.
        menu_load(rc);
        rc->ui_shell->window_menu = menu_build_window_bar;
        ASSERT_NE(rc->ole, nullptr) << "the designer starts OLE";
    }
    void TearDown() override
    {
        shell_record *shell = rc->ui_shell;
        while (shell && calpnitems(rc->ca, shell->documents) > 0) {
            shell_set_current_document(rc,
                                       reinterpret_cast<shell_document_record *>(calplast(rc->ca, shell->documents)));
            doc_close_report(rc, 0);
        }
        rc->current_module = nullptr;
        menu_free(rc);
        stop_shell_run(rc, tk);
    }
    lay_editor *layout(shell_document_record *d)
    {
        menu_toggle_editor_window(rc, 307, 1);
        pump(tk);
        return static_cast<lay_editor *>(d->editor_words[1]);
    }
    ole_container *container(shell_document_record *d)
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, d->module));
        ole_object_holder *holder = m ? m->ole_holder : nullptr;
        defmem_unlock(rc, d->module);
        return holder ? holder->container : nullptr;
    }
    std::vector<ole_tenant *> walked(ole_container *c)
    {
        std::vector<ole_tenant *> out;
        void *cursor = nullptr;
        ole_tenant *t = nullptr;
        while (container_next_tenant(c, &cursor, &t))
            out.push_back(t);
        EXPECT_EQ(cursor, nullptr) << "a finished walk clears its cursor";
        return out;
    }
    // The body's objects a user sees (a deleted one stays hidden for its undo).
    std::vector<vg_object *> body(lay_editor *e)
    {
        std::vector<vg_object *> out;
        auto *g = reinterpret_cast<vg_group *>(e->groups[LAY_REGION_BODY]);
        for (int32_t i = 0; i < g->count; ++i)
            if (!(g->members[i]->flags & VG_FLAG_HIDDEN))
                out.push_back(g->members[i]);
        return out;
    }
    // A new OLE boilerplate holding the object, made as the OLE tool makes one at box.
    void make_object(lay_editor *e, const std::vector<uint8_t> &object, const vg_rect &box)
    {
        vg_context *ctx = &e->display->graphics;
        void *p = nullptr;
        ASSERT_EQ(vg_alloc(ctx, &p, sizeof(lay_ole_record)), 0u);
        auto *r = new (p) lay_ole_record{};
        r->rect.header.base.mask = 0x80;
        r->rect.header.base.cls = LAY_CLASS_OLE;
        r->rect.mask = 0x1;
        r->rect.box = box;
        r->dialog_result = new lay_insert_request;
        r->dialog_result->picture = object;
        lay_run_command(e, LAY_CMD_CREATE, VGI_DO, r);
        conv_local_free(&r->dialog_result);
        vg_free(ctx, r);
    }
    // The colour ImageMagick reads at (x, y) of the window the view paints.
    std::string colour_at(lay_editor *e, int32_t x, int32_t y)
    {
        const std::string png = folder.str() + "/layout.png";
        EXPECT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, e->view))), png.c_str()), 0);
        return run_command("convert '" + png + "' -format '%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) +
                           "}]' info:- 2>&1");
    }
    // The label and enabled state of item 209 in the context menu the right button shows on
    // object o (the graphics editor's click first selects it).
    std::pair<std::string, int32_t> object_item(lay_editor *e, vg_object *o)
    {
        vg_context *ctx = &e->display->graphics;
        EXPECT_NE(ctx->context_menu_hook, nullptr);
        const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
        ui_event click{};
        click.word[0] = VGI_EVENT_CONTEXT_MENU;
        click.word[2] = 10;
        click.word[3] = 10;
        click.word[8] = reinterpret_cast<uintptr_t>(o);
        if (ctx->context_menu_hook)
            ctx->context_menu_hook(tk, &click, ctx->context_menu_data);
        EXPECT_EQ(win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr), before + 1) << "a menu was shown";
        ui_menu_item_record r{};
        r.mask = UIMIA_LABEL | UIMIA_ENABLED;
        EXPECT_EQ(uipugi(tk, rc->ui_shell->popups[5], 209, &r), 0);
        std::pair<std::string, int32_t> out{r.label.text ? std::string(r.label.text) : std::string(), r.enabled};
        uipuif(tk, &r);
        return out;
    }
};

const std::regex kBlack("\\(0,0,0\\)|black|#000000");

// Two OLE boilerplates made in a new report's layout join its container one by one; the report
// saved and opened again in the designer has them as the tenants its container walks, each
// bound to its layout object. Show Objects outlines both in the layout window and takes the
// outlines away again; the context menu's Object item names the type the object stored; an
// object deleted leaves the walk, and its undo brings it back.
TEST_F(DesignerOle, TheLayoutsOleObjectsAreTheContainersTenantsOutlinedAndNamedInTheObjectItem)
{
    const std::string dir = folder.str();
    ASSERT_EQ(menu_dispatch(rc, 150, nullptr), 1);
    shell_document_record *made = rc->ui_shell->current;
    ASSERT_NE(made, nullptr);
    lay_editor *e = layout(made);
    ASSERT_NE(e, nullptr);
    ole_container *c = container(made);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->list_mode, 0) << "the designer's container is in display mode";
    EXPECT_TRUE(walked(c).empty());

    const std::vector<uint8_t> blue = lay_ole_static_picture(bitmap(dir, "#2040c0"));
    const std::vector<uint8_t> red = typed_picture(lay_ole_static_picture(bitmap(dir, "#c02020")), "Quendal Chart");
    ASSERT_FALSE(blue.empty());
    ASSERT_FALSE(red.empty());
    const int32_t w = 40 * 8192 / 96, h = 20 * 8192 / 96;
    make_object(e, blue, {1024, 1024, w, h});
    ASSERT_EQ(body(e).size(), 1u) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(walked(c).size(), 1u) << "a new boilerplate's tenant joins";
    make_object(e, red, {1024, 1024 + 2 * h, w, h});
    ASSERT_EQ(body(e).size(), 2u) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(walked(c).size(), 2u);

    ASSERT_EQ(lay_store_layout_in_definition(rc, made, 0), nullptr);
    ASSERT_EQ(defmod_write_text_file(rc, tk, made->module, (dir + "/two.rex").c_str(), dir.c_str()), 1);
    ASSERT_EQ(doc_close_report(rc, 0), 1);
    defhandle *module = defmod_read_text_file(rc, tk, (dir + "/two.rex").c_str(), dir.c_str());
    ASSERT_NE(module, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    shell_document_record *d = shell_document_create(rc, module, "two");
    ASSERT_NE(d, nullptr);
    shell_set_current_document(rc, d);
    e = layout(d);
    ASSERT_NE(e, nullptr);
    c = container(d);
    ASSERT_NE(c, nullptr);
    const std::vector<vg_object *> objects = body(e);
    ASSERT_EQ(objects.size(), 2u);
    std::vector<ole_tenant *> tenants = walked(c);
    ASSERT_EQ(tenants.size(), 2u);
    // Objects of the class their boilerplates keep are not copied when the layout is stored.
    EXPECT_EQ(lay_ole_keep_objects(e), 0);
    EXPECT_EQ(lay_ole_keep_objects(e), 0);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tenants[i]->graphic_object, objects[i]) << i;
        EXPECT_EQ(ole_tenant_of_object(c, objects[i]), tenants[i]) << i;
    }

    // Show Objects from the menu: both outlined two pixels inside their boxes, then not.
    uivwad(tk, e->view, nullptr);
    pump(tk);
    const vg_view_transform view = lay_view_transform(e);
    std::vector<vg_rect> boxes(2);
    for (size_t i = 0; i < 2; ++i)
        ASSERT_EQ(vgucrt(&view, &objects[i]->geometric, &boxes[i]), 0u);
    auto on_outline = [&](size_t i) {
        return colour_at(e, LAY_PALETTE_WIDTH + boxes[i].x + 2, boxes[i].y + boxes[i].height / 2);
    };
    for (size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(std::regex_search(on_outline(i), kBlack)) << i << " " << on_outline(i);
    EXPECT_EQ(menu_dispatch(rc, 212, nullptr), 1);
    pump(tk);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(tenants[i]->state & TENANT_SHOW_OUTLINE) << i;
        EXPECT_TRUE(std::regex_search(on_outline(i), kBlack)) << i << " " << on_outline(i);
    }
    // The context menu checks Show Objects while the outlines show.
    object_item(e, objects[0]);
    ui_menu_item_record shown{};
    shown.mask = UIMIA_STATE;
    EXPECT_EQ(uipugi(tk, rc->ui_shell->popups[5], 212, &shown), 0);
    EXPECT_EQ(shown.state, 1);
    uipuif(tk, &shown);
    // The middle keeps the picture.
    EXPECT_TRUE(std::regex_search(
        colour_at(e, LAY_PALETTE_WIDTH + boxes[0].x + boxes[0].width / 2, boxes[0].y + boxes[0].height / 2),
        std::regex("32,64,192|2040C0")));
    EXPECT_EQ(menu_dispatch(rc, 212, nullptr), 1);
    pump(tk);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(tenants[i]->state & TENANT_SHOW_OUTLINE) << i;
        EXPECT_FALSE(std::regex_search(on_outline(i), kBlack)) << i << " " << on_outline(i);
    }

    // The Object item of the context menu: the stored type of the chart, the plain item of the
    // picture that names none; neither has verbs on this machine.
    EXPECT_EQ(object_item(e, objects[1]), std::make_pair(std::string("Quendal Chart Object"), 0));
    EXPECT_EQ(container_current_tenant(c), tenants[1]);
    EXPECT_EQ(object_item(e, objects[0]), std::make_pair(std::string("Object"), 0));
    EXPECT_EQ(container_current_tenant(c), tenants[0]);

    // The right button itself on the chart: the click selects it and shows its context menu.
    {
        const int before = win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr);
        auto *system = static_cast<win_window *>(ui0mgvh(tk, e->view));
        const intptr_t at = intptr_t(uint16_t(boxes[1].x + boxes[1].width / 2)) |
                            intptr_t(uint16_t(boxes[1].y + boxes[1].height / 2)) << 16;
        win_send(system, WIN_RBUTTONDOWN, 0, at);
        win_send(system, WIN_RBUTTONUP, 0, at);
        pump(tk);
        EXPECT_EQ(win_menu_last_popup(nullptr, nullptr, nullptr, nullptr, nullptr), before + 1) << "a menu was shown";
        EXPECT_EQ(container_current_tenant(c), tenants[1]);
        EXPECT_TRUE(objects[1]->flags & VG_FLAG_SELECTED);
        // The selection gives the layout's own bar the chart's Object item too.
        ui_menu_item_record item{};
        item.mask = UIMIA_LABEL | UIMIA_ENABLED;
        ASSERT_EQ(uiwngi(tk, e->window, 209, &item), 0);
        EXPECT_STREQ(item.label.text ? item.label.text : "", "Quendal Chart Object");
        EXPECT_EQ(item.enabled, 0);
        uimnif(tk, &item);
    }

    // Deleted, the picture leaves the walk; undone, it is walked again.
    for (vg_object *o : objects)
        o->flags = uint8_t(o == objects[0] ? o->flags | VG_FLAG_SELECTED : o->flags & ~VG_FLAG_SELECTED);
    lay_run_command(e, LAY_CMD_CLEAR, VGI_DO, nullptr);
    ASSERT_EQ(body(e).size(), 1u) << ::testing::PrintToString(drain_run_messages(rc));
    tenants = walked(c);
    ASSERT_EQ(tenants.size(), 1u);
    EXPECT_EQ(tenants[0]->graphic_object, objects[1]);
    lay_undo(e);
    ASSERT_EQ(body(e).size(), 2u) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(walked(c).size(), 2u);
}

}  // namespace
