// The layout object property dialog as a person sees it, on a private X server: the demo
// report's layout open with a field of three widow lines selected, Edit > Properties (210) shows "ymbwlz" with the
// general and field tabs only; a click on the field tab shows the field's source type and its
// format mask.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "definition.h"
#include "definition_store.h"
#include "designer_commands.h"
#include "hfk_objects.h"
#include "layout_editor.h"
#include "png_pixels.h"
#include "run_command.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "window_manager.h"
#include "xvfb_server.h"
#include "ymbdlg.h"
#include "ymbmenu.h"
#include "ymbsh.h"

namespace {

const int kHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

// The field of that name in the layout's body.
vg_object *find_field(run_context *rc, lay_editor *editor, vg_object *o, const char *name)
{
    if (!o)
        return nullptr;
    if (defhandle *d = lay_definition_of(editor, o)) {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        const bool match = h && defmem_text(rc, h->name) == name;
        defmem_unlock(rc, d);
        if (match)
            return o;
    }
    if (o->cls == VG_CLASS_GROUP) {
        auto *g = reinterpret_cast<vg_group *>(o);
        for (int32_t i = 0; i < g->count; ++i)
            if (vg_object *found = find_field(rc, editor, g->members[i], name))
                return found;
    }
    return nullptr;
}

void open_layout_and_dialog(run_context *rc)
{
    defhandle *module = defmod_read_text_file(rc, static_cast<ut_context *>(rc->store_context), (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(),
                                              "/tmp");
    if (!module)
        return;
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = designer_editor_opener;
    menu_toggle_editor_window(rc, 307, 0);
    auto *editor = static_cast<lay_editor *>(document->editor_words[1]);
    if (!editor)
        return;
    if (vg_object *salary = find_field(rc, editor, editor->groups[LAY_REGION_BODY], "F_SALARY"))
    {
        salary->flags |= VG_FLAG_SELECTED;
        // Three widow lines, shown in the general tab's last field.
        dlg_set_object_property(rc, lay_definition_of(editor, salary), 23, 3);
    }
    menu_dispatch(rc, 210, editor->window);
}

void no_menus(run_context *rc)
{
    prefs_release(rc);
}

[[noreturn]] void run_shell()
{
    std::vector<std::string> args{"brisolt", "batch=no", "paramform=no"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    run_context *rc = nullptr;
    int code = 3;
    if (run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc) == 1) {
        const shell_menu_services services{open_layout_and_dialog, no_menus, nullptr, nullptr, nullptr, nullptr};
        shell_main_with(rc, &services);
        code = 0;
    }
    if (rc)
        run_cleanup(rc, nullptr, 0);
    _exit(code);
}

// The darkest grey level (0 black .. 255 white) inside a box of a capture.
int darkest(const std::string &png, const std::string &box)
{
    int least = 255;
    for (const auto &[at, rgb] : read_png(png, box))
        least = std::min(least, (int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF)) / 3);
    return least;
}

TEST(LayoutPropertiesOnADisplay, TheFieldTabShowsTheSourceTypeAndTheMask)
{
    ASSERT_EQ(test_display().error, "");
    TemporaryFolder dir("layout-properties-display");
    const pid_t child = fork();
    if (child == 0)
        run_shell();
    const std::string id = run_command("timeout 30 xdotool search --sync --onlyvisible --name "
                                       "'^Layout Object Properties$' 2>/dev/null | head -1 | tr -d '\\n'");
    ASSERT_FALSE(id.empty()) << "the property dialog did not appear";
    const auto dialog = uint32_t(std::stoul(id));
    EXPECT_TRUE(wait_until_idle(dialog));
    int status = 0;
    const std::string general = dir.str() + "/general.png", field = dir.str() + "/field.png";
    run_command("import -window " + id + " " + general, &status);
    EXPECT_EQ(status, 0);
    // The second tab (Field) of the row at the top.
    run_command("xdotool mousemove --window " + id + " 145 27 click 1");
    EXPECT_TRUE(wait_until_idle(dialog));
    run_command("import -window " + id + " " + field, &status);
    EXPECT_EQ(status, 0);
    if (const char *keep = std::getenv("YMBDLG_SHOTS")) {
        run_command(std::string("cp ") + general + " " + keep + "/layout-general.png");
        run_command(std::string("cp ") + field + " " + keep + "/layout-field.png");
    }
    // General: the print-object choice and its label are drawn; on the field tab the source
    // type text (NUMBER) and the mask list are.
    EXPECT_LT(darkest(general, "150x20+20+76"), 80) << "no print-object label";
    EXPECT_LT(darkest(general, "30x18+18+282"), 80) << "no widow lines";
    EXPECT_LT(darkest(field, "120x18+160+54"), 80) << "no source type";
    EXPECT_LT(darkest(field, "120x18+24+138"), 80) << "no format mask";
    const std::string root =
        run_command("xdotool search --onlyvisible --name '^Tarvex Runtime$' 2>/dev/null | head -1 | tr -d '\\n'");
    if (!root.empty())
        send_delete_window(uint32_t(std::stoul(root)));
    for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) != child; ++i)
        usleep(50000);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ADD_FAILURE() << "the runner did not end when its main window was closed";
    }
}

}  // namespace
