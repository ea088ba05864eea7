// The parameter form display in a designer's shell, headless: objects built in display order
// (a layout group takes its NCHILDREN members), a field drawn with the field class becomes a
// "PF_" definition in the form's lists, committing sets PAGE from the position and puts the
// lists into display order, and what was committed is in the text definition file and comes
// back from it; Close All stops at the first document whose question is cancelled.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "bridge.h"
#include "definition.h"
#include "definition_store.h"
#include "kolvane_dialogs.h"
#include "libraries.h"
#include "designer_commands.h"
#include "layout_editing.h"
#include "layout_editor.h"
#include "ole_container.h"
#include "ole_objects.h"
#include "paramform.h"
#include "report_editor.h"
#include "rem_ui.h"
#include "temporary_folder.h"
#include "vgi_dialogs.h"
#include "win.h"
#include "win_dc.h"
#include "win_printer.h"
#include "ymbmenu.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Designer : ::testing::Test {
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    TemporaryFolder folder{"pform-display"};
    shell_document_record *document = nullptr;

    void SetUp() override
    {
        std::vector<std::string> args{"designer"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_DESIGN, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc), 1);
        tk = static_cast<ut_context *>(rc->store_context);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ASSERT_EQ(uiwsst(tk, nullptr), 0);
        rem_startup start{};
        ASSERT_EQ(remsu(tk, &start), 0);
        ASSERT_NE(shell_record_create(rc), nullptr);
        rc->ui_shell->editor_opener = designer_editor_opener;
        rc->ui_shell->designer_command = designer_command_handler;
    }
    void TearDown() override
    {
        shell_record *shell = rc->ui_shell;
        while (shell && calpnitems(rc->ca, shell->documents) > 0) {
            shell_set_current_document(rc, reinterpret_cast<shell_document_record *>(calplast(rc->ca, shell->documents)));
            ASSERT_EQ(doc_close_report(rc, 0), 1);
        }
        rc->current_module = nullptr;
        // The language environment a run from an editor opened goes before the toolkit, as the
        // designer's program services release it.
        qro_bridge_destroy(rc);
        stop_shell_run(rc, tk);
    }
    // A new report as command 150 makes it.
    shell_document_record *new_report()
    {
        EXPECT_EQ(menu_dispatch(rc, 150, nullptr), 1);
        return rc->ui_shell->current;
    }
    defobj_param_form *form(shell_document_record *d)
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, d->module));
        defhandle *f = m->param_form;
        defmem_unlock(rc, d->module);
        auto *r = static_cast<defobj_param_form *>(defmem_lock(rc, f));
        defmem_unlock(rc, f);
        return r;
    }
    std::vector<std::string> names(ca_list *list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; list && i < calpnitems(rc->ca, list); ++i) {
            auto *d = reinterpret_cast<defhandle *>(calpitem(rc->ca, list, i));
            auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
            out.push_back(h && h->name ? defmem_text(rc, h->name) : "");
            defmem_unlock(rc, d);
        }
        return out;
    }
    defobj_header *header(defhandle *d)
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        defmem_unlock(rc, d);
        return h;
    }
    // A field of the form at (x, y), as the default form makes them.
    defhandle *field(int32_t x, int32_t y)
    {
        defhandle *d = pform_create_named_object(rc, DEFK_FIELD, "PF_", 5);
        auto *h = header(d);
        h->x = x;
        h->y = y;
        h->wd = 16384;
        h->ht = 2165;
        return d;
    }
    pform_editor *open(shell_document_record *d)
    {
        menu_toggle_editor_window(rc, 308, 1);
        return pform_editor_of(d);
    }
};

TEST_F(Designer, NewReportOpensADocumentAndAnEmptyFormShowsAnEmptyDisplay)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->name), "untitled1");
    // A form whose all-objects list is empty shows an empty display.
    ASSERT_EQ(pform_open_editor_display(rc, d), 0) << ::testing::PrintToString(drain_run_messages(rc));
    pform_editor *e = pform_editor_of(d);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(shell_find_window(rc, PFORM_WINDOW, nullptr), e->window);
    EXPECT_EQ(reinterpret_cast<vg_group *>(e->root)->count, 0);
    // A second new report is another document.
    shell_document_record *second = new_report();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, d);
    EXPECT_EQ(std::string(second->name), "untitled2");
    EXPECT_NE(second->module, d->module);
}

TEST_F(Designer, ALayoutGroupTakesItsChildrenAndTheThirdObjectStaysOutside)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    defhandle *a = field(0, 0), *b = field(0, 4096), *c = field(0, 8192);
    defhandle *group = nullptr;
    defobj_create(rc, d->module, DEFK_LAYOUT_GROUP, &group);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(defobj_stored_int_set(rc, header(group), "NCHILDREN", 2));
    ca_list *all = form(d)->lists[DEFFORM_ALL];
    while (calpnitems(rc->ca, all) > 0)
        calpdelete(rc->ca, all, 0);
    for (defhandle *h : {group, a, b, c})
        calpinsert(rc->ca, all, -2, reinterpret_cast<uintptr_t>(h));
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *root = reinterpret_cast<vg_group *>(e->root);
    ASSERT_EQ(root->count, 2);
    ASSERT_EQ(root->members[0]->cls, VG_CLASS_GROUP);
    auto *g = reinterpret_cast<vg_group *>(root->members[0]);
    ASSERT_EQ(g->count, 2);
    EXPECT_EQ(pform_definition_of(e, g->members[0]), a);
    EXPECT_EQ(pform_definition_of(e, g->members[1]), b);
    EXPECT_EQ(pform_definition_of(e, root->members[1]), c);
    EXPECT_EQ(root->members[1]->cls, GOB_EDITOR_CLASS_YMBFF);
}

TEST_F(Designer, ADrawnFieldIsNamedListedCommittedWithItsPageAndSavedToTheTextFile)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    defhandle *first = field(2048, 1365);
    form(d)->form_hgt = 8192 * 11;
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    vg_context *ctx = &e->field.graphics;
    // What the field tool's finish hands the create command: a rectangle record of class 11.
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = GOB_EDITOR_CLASS_YMBFF;
    r.mask = 1;
    const int32_t page = form(d)->form_hgt;
    r.box = {4096, page * 5 / 2, 16384, 2165};
    vg_object *drawn = nullptr;
    ASSERT_FALSE(vg_is_fatal(vg_create(ctx, &drawn, &r)));
    ASSERT_NE(drawn, nullptr);
    ASSERT_FALSE(vg_is_fatal(vgogsa(ctx, e->root, &drawn, 1, 1)));
    defhandle *made = pform_definition_of(e, drawn);
    ASSERT_NE(made, nullptr);
    const std::string name = defmem_text(rc, header(made)->name);
    EXPECT_EQ(name.rfind("PF_", 0), 0u) << name;
    EXPECT_NE(header(made)->format_flags & DEF_IN_PARAM_FORM, 0u);
    const std::vector<std::string> fields = names(form(d)->lists[DEFFORM_FIELDS]);
    EXPECT_EQ(std::count(fields.begin(), fields.end(), name), 1);
    const std::vector<std::string> listed = names(form(d)->lists[DEFFORM_ALL]);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 1);

    // The drawn field went first in the drawing: the commit puts both lists in that order and
    // gives it PAGE 3, 2.5 page heights down.
    ASSERT_EQ(editor_commit_layout_changes(rc, d), 0u) << ::testing::PrintToString(drain_run_messages(rc));
    const std::string first_name = defmem_text(rc, header(first)->name);
    EXPECT_EQ(names(form(d)->lists[DEFFORM_ALL]), (std::vector<std::string>{name, first_name}));
    EXPECT_EQ(names(form(d)->lists[DEFFORM_FIELDS]), (std::vector<std::string>{name, first_name}));
    EXPECT_EQ(header(made)->page, 3);
    EXPECT_EQ(header(first)->page, 1);
    EXPECT_EQ(header(made)->y, page * 5 / 2);

    const std::string path = folder.str() + "/drawn.rex";
    ASSERT_EQ(defmod_write_text_file(rc, tk, d->module, path.c_str(), folder.str().c_str()), 1)
        << ::testing::PrintToString(drain_run_messages(rc));
    const std::string text = read_file(path);
    EXPECT_NE(text.find(name), std::string::npos);
    defhandle *back = defmod_read_text_file(rc, tk, path.c_str(), folder.str().c_str());
    ASSERT_NE(back, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, back));
    defhandle *back_form = m->param_form;
    defmem_unlock(rc, back);
    auto *f = static_cast<defobj_param_form *>(defmem_lock(rc, back_form));
    EXPECT_EQ(names(f->lists[DEFFORM_ALL]), (std::vector<std::string>{name, first_name}));
    auto *again = reinterpret_cast<defhandle *>(calpitem(rc->ca, f->lists[DEFFORM_ALL], 0));
    EXPECT_EQ(header(again)->page, 3);
    EXPECT_NE(header(again)->format_flags & DEF_IN_PARAM_FORM, 0u);
    defmem_unlock(rc, back_form);
    defmod_free(rc, back);
}

TEST_F(Designer, TheWindowRectangleIsStoredAndTakenAgainOnOpening)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    ui_window_attrs place{};
    place.mask = 0x10 | 0x20;
    place.x = 40;
    place.y = 50;
    place.width = 420;
    place.height = 330;
    ASSERT_EQ(uiwns(tk, e->window, &place), 0);
    ASSERT_EQ(editor_commit_layout_changes(rc, d), 0u);
    defobj_param_form *f = form(d);
    uint32_t x = 0, wd = 0, ht = 0;
    defobj_stored_int_get(rc, &f->h, "WINDOW_X", &x);
    defobj_stored_int_get(rc, &f->h, "WINDOW_WD", &wd);
    defobj_stored_int_get(rc, &f->h, "WINDOW_HT", &ht);
    EXPECT_EQ(wd, 420u);
    EXPECT_EQ(ht, 330u);
    // The stored rectangle is what a display opened on the definition takes.
    ui_window_attrs other{};
    other.mask = 0x10 | 0x20;
    other.width = 250;
    other.height = 250;
    ASSERT_EQ(uiwns(tk, e->window, &other), 0);
    ASSERT_EQ(pform_apply_view_settings(rc, &e->field.graphics, d->module ? [&] {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, d->module));
        defhandle *h = m->param_form;
        defmem_unlock(rc, d->module);
        return h;
    }() : nullptr, e->window), 0);
    ui_window_attrs now{};
    now.mask = 0x10 | 0x20;
    ASSERT_EQ(uiwng(tk, e->window, &now), 0);
    EXPECT_EQ(now.width, 420);
    EXPECT_EQ(now.height, 330);
    EXPECT_EQ(uint32_t(now.x), x);
}

// A maximised or minimised form window stores the rectangle it comes back to when restored,
// not the maximised one (nor a minimised one's): the toolkit's own maximise and minimise, and
// a window minimised from maximised.
TEST_F(Designer, AMaximisedOrMinimisedWindowStoresItsRestoredRectangle)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    const struct {
        const char *name;
        std::vector<uint32_t> states;  // M2 0x100 maximised, 0x200 minimised, in turn
    } cases[] = {
        {"maximised", {0x100}},
        {"minimised", {0x200}},
        {"minimised from maximised", {0x100, 0x200}},
    };
    for (const auto &c : cases) {
        ui_window_attrs place{};
        place.mask = 0x10 | 0x20;
        place.x = 40;
        place.y = 50;
        place.width = 420;
        place.height = 330;
        ASSERT_EQ(uiwns(tk, e->window, &place), 0) << c.name;
        for (uint32_t state : c.states) {
            ui_window_attrs a{};
            a.mask = 0x80000000u;
            a.mask2 = state;
            a.maximised = state == 0x100;
            a.minimised = state == 0x200;
            ASSERT_EQ(uiwns(tk, e->window, &a), 0) << c.name;
        }
        ui_window_attrs now{};
        now.mask = 0x20 | 0x80000000u;
        now.mask2 = 0x100 | 0x200;
        ASSERT_EQ(uiwng(tk, e->window, &now), 0);
        EXPECT_EQ(c.states.back() == 0x100 ? now.maximised : now.minimised, 1u) << c.name;
        if (c.states.front() == 0x100) {
            EXPECT_GT(now.width, 420) << c.name << ": the content is not the maximised one";
        }
        ASSERT_EQ(editor_commit_layout_changes(rc, d), 0u);
        defobj_param_form *f = form(d);
        std::vector<uint32_t> stored;
        for (const char *column : {"WINDOW_X", "WINDOW_Y", "WINDOW_WD", "WINDOW_HT"}) {
            uint32_t v = 0;
            defobj_stored_int_get(rc, &f->h, column, &v);
            stored.push_back(v);
        }
        EXPECT_EQ(stored, (std::vector<uint32_t>{40, 50, 420, 330})) << c.name;
        ui_window_attrs restore{};
        restore.mask = 0x80000000u;
        restore.mask2 = 0x100 | 0x200;
        ASSERT_EQ(uiwns(tk, e->window, &restore), 0) << c.name;
    }
}

// A stored window width of 0 (a definition whose window was never saved) keeps the display's
// own defaults: the window's place and size and the rounded corners of new rectangles.
TEST_F(Designer, AWindowWidthOfZeroKeepsTheDisplaysDefaults)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    ui_window_attrs place{};
    place.mask = 0x10 | 0x20;
    place.x = 30;
    place.y = 20;
    place.width = 250;
    place.height = 240;
    ASSERT_EQ(uiwns(tk, e->window, &place), 0);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, d->module));
    defhandle *h = m->param_form;
    defmem_unlock(rc, d->module);
    ASSERT_NE(h, nullptr);
    defobj_param_form *f = form(d);
    for (const auto &[column, value] : {std::pair{"WINDOW_X", 100u}, std::pair{"WINDOW_Y", 90u},
                                        std::pair{"WINDOW_WD", 0u}, std::pair{"WINDOW_HT", 400u},
                                        std::pair{"RRECTCNR_WD", 999u}, std::pair{"RRECTCNR_HT", 888u}})
        defobj_stored_int_set(rc, &f->h, column, value);
    const int32_t rx = e->field.graphics.default_oval_rx, ry = e->field.graphics.default_oval_ry;
    EXPECT_EQ(pform_apply_view_settings(rc, &e->field.graphics, h, e->window), 0);
    ui_window_attrs now{};
    now.mask = 0x10 | 0x20;
    ASSERT_EQ(uiwng(tk, e->window, &now), 0);
    EXPECT_EQ(now.x, 30);
    EXPECT_EQ(now.y, 20);
    EXPECT_EQ(now.width, 250);
    EXPECT_EQ(now.height, 240);
    EXPECT_EQ(e->field.graphics.default_oval_rx, rx);
    EXPECT_EQ(e->field.graphics.default_oval_ry, ry);
}

TEST_F(Designer, AnEmptyNewReportHasNothingToRun)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    drain_run_messages(rc);
    EXPECT_EQ(menu_dispatch(rc, 114, nullptr), 1);
    const std::vector<std::string> said = drain_run_messages(rc);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("0619"), std::string::npos) << said.back();
}

}  // namespace

namespace {

TEST_F(Designer, ParameterFormOnANewReportShowsTheDefaultFormsFieldsAndLabels)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    auto *root = reinterpret_cast<vg_group *>(e->root);
    int fields = 0, texts = 0;
    for (int32_t i = 0; i < root->count; ++i) {
        fields += root->members[i]->cls == GOB_EDITOR_CLASS_YMBFF;
        texts += root->members[i]->cls == VG_CLASS_TEXT;
        EXPECT_NE(pform_definition_of(e, root->members[i]), nullptr);
        if (root->members[i]->cls == VG_CLASS_TEXT) {
            // A label holds its parameter's label text, in a box as wide as the text (a
            // quarter inch at least for these) with the form's margin.
            auto *t = reinterpret_cast<vg_text_object *>(root->members[i]);
            std::string text;
            for (uint32_t l = 0; l < t->line_count; ++l)
                for (uint32_t r = 0; r < t->lines[l].count; ++r)
                    text.append(t->lines[l].runs[r].text, t->lines[l].runs[r].length);
            EXPECT_NE(text.find("Destination"), std::string::npos) << text;
            EXPECT_GT(t->wrap_width, 339 + 8192 / 4) << text;
            EXPECT_EQ(t->line_count, 1u) << text;
        }
    }
    EXPECT_GT(fields, 0);
    EXPECT_EQ(texts, fields);
    EXPECT_EQ(calpnitems(rc->ca, form(d)->lists[DEFFORM_FIELDS]), fields);
}

}  // namespace

namespace {

// Close All asks about each changed report in turn; Cancel on one stops there, and it and the
// documents after it stay open.
TEST_F(Designer, CloseAllStopsAtTheFirstDocumentWhoseQuestionIsCancelled)
{
    shell_document_record *unchanged = new_report();
    shell_document_record *changed = new_report();
    shell_document_record *last = new_report();
    ASSERT_TRUE(unchanged && changed && last);
    defobj_mark_modified(rc, changed->module);
    drain_run_messages(rc);
    win_script_dialog_answer(4);
    EXPECT_EQ(doc_close_all_reports(rc), nullptr);
    ca_list *documents = rc->ui_shell->documents;
    ASSERT_EQ(calpnitems(rc->ca, documents), 2);
    EXPECT_EQ(reinterpret_cast<shell_document_record *>(calpitem(rc->ca, documents, 0)), changed);
    EXPECT_EQ(reinterpret_cast<shell_document_record *>(calpitem(rc->ca, documents, 1)), last);
    // No closes the changed one without saving; the last, unchanged, closes without a question.
    win_script_dialog_answer(2);
    EXPECT_NE(doc_close_all_reports(rc), nullptr);
    EXPECT_EQ(calpnitems(rc->ca, documents), 0);
}

// A report whose form was only looked at closes without the question (the answer queued for
// it is left unused).
TEST_F(Designer, AReportWhoseFormWasOnlyLookedAtClosesWithoutAQuestion)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    field(8192, 8192);
    // As saved: nothing left to save.
    auto *m = static_cast<defobj_header *>(defmem_lock(rc, d->module));
    m->flags &= uint8_t(~DEFF_CHANGED);
    defmem_unlock(rc, d->module);
    ASSERT_NE(open(d), nullptr);
    drain_run_messages(rc);
    win_script_dialog_answer(4);  // Cancel, should the question come
    EXPECT_EQ(doc_close_report(rc, 1), 1);
    int32_t unused = 0;
    EXPECT_EQ(win_take_dialog_answer(&unused), 1) << "the report was asked about";
}

// The same from the main window's menu, whose command frame defers document switches to its
// end: each document is made current for its question all the same, the one that refused
// stays current, and neither Close All nor Close leaves a closed document current.
TEST_F(Designer, CloseAndCloseAllFromTheMenuLeaveNoClosedDocumentCurrent)
{
    shell_record *shell = rc->ui_shell;
    auto in_frame = [&](int32_t command) {
        shell->switch_deferred = 1;
        shell->pending_document = shell->current;
        menu_dispatch(rc, command, nullptr);
        shell->switch_deferred = 0;
        shell_set_current_document(rc, shell->pending_document);
    };
    // The main window's bar offers the commands on a document only while one is open: the
    // editor windows have no bar of their own.
    auto offered = [&](uint16_t command) {
        ui_menu_item_record item{};
        item.mask = UIMIA_ENABLED;
        return uiwsgi(tk, command, &item) == 0 && item.enabled;
    };
    menu_load(rc);
    menu_build_window_bar(rc, 0, nullptr);
    EXPECT_FALSE(offered(104));
    shell_document_record *first = new_report();
    shell_document_record *changed = new_report();
    shell_document_record *last = new_report();
    ASSERT_TRUE(first && changed && last);
    for (const uint16_t command : {102, 103, 104, 114})
        EXPECT_TRUE(offered(command)) << command;
    defobj_mark_modified(rc, changed->module);
    drain_run_messages(rc);
    win_script_dialog_answer(4);
    in_frame(32779);
    ca_list *documents = shell->documents;
    ASSERT_EQ(calpnitems(rc->ca, documents), 2);
    EXPECT_EQ(shell->current, changed);
    EXPECT_EQ(rc->current_module, changed->module);
    // Close on the current document: the one after it is left, with no current document.
    win_script_dialog_answer(2);
    in_frame(102);
    ASSERT_EQ(calpnitems(rc->ca, documents), 1);
    EXPECT_EQ(shell->current, nullptr);
    EXPECT_EQ(rc->current_module, nullptr);
    EXPECT_TRUE(offered(104));
    shell_set_current_document(rc, reinterpret_cast<shell_document_record *>(calpitem(rc->ca, documents, 0)));
    in_frame(102);
    EXPECT_EQ(calpnitems(rc->ca, documents), 0);
    EXPECT_FALSE(offered(104));
    menu_free(rc);
}

// Run from the designer: with the run's parameter form (103) or a previewer (104) open, the
// report does not run again.
TEST_F(Designer, RunIsRefusedWhileTheRunsFormOrAPreviewerIsOpen)
{
    defhandle *module = defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), folder.str().c_str());
    ASSERT_NE(module, nullptr);
    shell_document_record *d = doc_create_report_document(rc, module, "demo", 0);
    ASSERT_NE(d, nullptr);
    for (const auto &[kind, message] : {std::pair{103, "0617"}, std::pair{104, "0618"}}) {
        ui_window_attrs a{};
        ui_window *window = uiwnc(tk, &a);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(shell_open_window(rc, window, kind, d, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
        drain_run_messages(rc);
        EXPECT_EQ(menu_dispatch(rc, 114, nullptr), 1);
        const std::vector<std::string> said = drain_run_messages(rc);
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said.back().find(message), std::string::npos) << said.back();
        shell_close_window(rc, window, d, 0);
    }
    // The report has a layout body: the interpreter its units are debugged in was made for the
    // run, its window for runs loaded, and made once.
    ASSERT_NE(rc->bridge, nullptr);
    EXPECT_NE(rc->bridge->interpreter, nullptr);
    EXPECT_NE(rc->bridge->interpreter_windows[1], nullptr);
}

}  // namespace

namespace {

// Command 29184 gives the drawn shapes without a definition their boilerplate: "PB_" names in
// the form's lists, TYPE from the class (an arc whose ends meet is TYPE 6), the box read back.
TEST_F(Designer, AdoptingDrawnShapesMakesBoilerplateWithItsType)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(pform_open_editor_display(rc, d), 0) << ::testing::PrintToString(drain_run_messages(rc));
    pform_editor *e = pform_editor_of(d);
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->field.graphics;
    vgor_record box{};
    box.header.base.mask = 0x80;
    box.header.base.cls = VG_CLASS_RECTANGLE;
    box.mask = 1;
    box.box = {8192, 8192, 16384, 4096};
    vgoa_record whole{};
    whole.header.base.mask = 0x80;
    whole.header.base.cls = VG_CLASS_ARC;
    whole.mask = 1;
    whole.rect = {8192, 16384, 8192, 8192};
    whole.start = whole.end = 0;
    vgoa_record quarter = whole;
    quarter.end = 90 * 64;
    vg_object *shapes[3] = {};
    void *records[3] = {&box, &whole, &quarter};
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(vg_is_fatal(vg_create(ctx, &shapes[i], records[i])));
        ASSERT_FALSE(vg_is_fatal(vgogsa(ctx, e->root, &shapes[i], 1, 0)));
        shapes[i]->flags |= VG_FLAG_SELECTED;
        EXPECT_EQ(pform_definition_of(e, shapes[i]), nullptr);
    }
    ASSERT_FALSE(vg_is_fatal(pform_adopt_new_objects(ctx, e->root, e->view)))
        << ::testing::PrintToString(drain_run_messages(rc));
    const uint8_t types[3] = {3, 6, 5};
    for (int i = 0; i < 3; ++i) {
        defhandle *b = pform_definition_of(e, shapes[i]);
        ASSERT_NE(b, nullptr);
        auto *h = reinterpret_cast<defobj_boilerplate *>(header(b));
        EXPECT_EQ(h->h.kind, DEFK_BOILERPLATE);
        EXPECT_EQ(defmem_text(rc, h->h.name).rfind("PB_", 0), 0u) << defmem_text(rc, h->h.name);
        EXPECT_EQ(h->type, types[i]) << i;
        EXPECT_NE(h->h.format_flags & DEF_IN_PARAM_FORM, 0u);
    }
    auto *rect = header(pform_definition_of(e, shapes[0]));
    EXPECT_EQ(rect->x, 8192);
    EXPECT_EQ(rect->wd, 16384);
    EXPECT_EQ(calpnitems(rc->ca, form(d)->lists[DEFFORM_BOILERPLATE]), 3);
    EXPECT_EQ(calpnitems(rc->ca, form(d)->lists[DEFFORM_ALL]), 3);
    // A second adoption finds nothing more to adopt.
    ASSERT_FALSE(vg_is_fatal(pform_adopt_new_objects(ctx, e->root, e->view)));
    EXPECT_EQ(calpnitems(rc->ca, form(d)->lists[DEFFORM_ALL]), 3);
}

}  // namespace

namespace {

// A press inside a field picks it: the field has no fill, yet its inside counts.
TEST_F(Designer, APointInsideAFieldPicksIt)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    field(8192, 8192);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->field.graphics;
    auto *root = reinterpret_cast<vg_group *>(e->root);
    ASSERT_EQ(root->count, 1);
    const vg_class &layer = ctx->util.classes[e->root->cls];
    ASSERT_NE(layer.pi, nullptr);
    const vg_point inside{8192 + 4096, 8192 + 1000};
    const vg_tolerance t{40, 40};
    vg_object *hit = nullptr;
    EXPECT_FALSE(vg_is_fatal(layer.pi(ctx, e->root, &inside, &t, &hit)));
    EXPECT_EQ(hit, root->members[0]);
    const vg_point outside{40000, 40000};
    hit = nullptr;
    layer.pi(ctx, e->root, &outside, &t, &hit);
    EXPECT_EQ(hit, nullptr);
}

}  // namespace

#include "vgi_document.h"

namespace {

// The enabled state of a command in the application's menu bar: 1, 0, or -1 when it has none.
int menu_state(ut_context *tk, int32_t command)
{
    ui_menu_item_record item{};
    item.mask = UIMIA_ENABLED;
    if (uiwsgi(tk, uint16_t(command), &item) != 0)
        return -1;
    const int enabled = item.enabled ? 1 : 0;
    uimnif(tk, &item);
    return enabled;
}

// A press with the selection tool on a field of the form selects it, and Properties follows
// the selection through the display's selection observer.
TEST_F(Designer, APressOnAFieldSelectsIt)
{
    rc->ui_shell->window_menu = menu_build_window_bar;
    menu_load(rc);
    // The bar of the parameter form's window kind, with Format > Properties.
    menu_build_window_bar(rc, PFORM_WINDOW, nullptr);
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    field(8192, 8192);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    ui_menu_item_record off{};
    off.mask = UIMIA_ENABLED;
    menu_set_item_everywhere(rc, 203, &off);
    ASSERT_EQ(menu_state(tk, 203), 0);
    auto *doc = static_cast<vgi_document *>(uivrgi(e->view));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->panes[0], nullptr);
    auto *lv = static_cast<vgi_layout_view *>(uivrgi(doc->panes[0]));
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->active_layer, e->root);
    vg_object *f = reinterpret_cast<vg_group *>(e->root)->members[0];
    EXPECT_EQ(doc->current_mode, uint32_t(VG_MODE_OBJECT_SELECTION));
    auto send = [&](uint32_t code, int x, int y) {
        ui_event ev{};
        ev.word[0] = code;
        ev.word[1] = reinterpret_cast<uintptr_t>(lv->content);
        ev.word[2] = uint16_t(x);
        ev.word[3] = uint16_t(y);
        ev.word[4] = 1;
        ev.word[5] = code == UIEV_BUTTON_DOWN ? 1 : 0;
        ev.word[7] = code == UIEV_BUTTON_DOWN ? 1 : 0;
        uiedvw(tk, lv->content, &ev);
    };
    // The field at 1 inch: 96 pixels from the page's corner, plus the view's origin.
    send(UIEV_BUTTON_DOWN, lv->origin_x + 96 + 40, lv->origin_y + 96 + 10);
    send(UIEV_BUTTON_UP, lv->origin_x + 96 + 40, lv->origin_y + 96 + 10);
    EXPECT_TRUE(f->flags & VG_FLAG_SELECTED) << "active tool " << (void *)e->field.graphics.active_tool;
    EXPECT_EQ(menu_state(tk, 203), 1) << "Properties with a field selected";
    // A click on the empty page below it takes the selection away.
    send(UIEV_BUTTON_DOWN, lv->origin_x + 96 + 40, lv->origin_y + 96 * 3);
    send(UIEV_BUTTON_UP, lv->origin_x + 96 + 40, lv->origin_y + 96 * 3);
    EXPECT_FALSE(f->flags & VG_FLAG_SELECTED);
    EXPECT_EQ(menu_state(tk, 203), 0) << "Properties with nothing selected";
    shell_destroy_window(rc, d);
    menu_free(rc);
}

// A polygon drawn click by click on the form: from its first click to its double click the
// File, Edit, Window and Help menus of the bar the form window shows (the application's) are
// off, and the finished polygon gives them back.
TEST_F(Designer, APolygonInTheDrawingTakesTheMenusAwayUntilItIsFinished)
{
    rc->ui_shell->window_menu = menu_build_window_bar;
    menu_load(rc);
    menu_build_window_bar(rc, PFORM_WINDOW, nullptr);
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    auto *doc = static_cast<vgi_document *>(uivrgi(e->view));
    ASSERT_NE(doc, nullptr);
    auto *lv = static_cast<vgi_layout_view *>(uivrgi(doc->panes[0]));
    ASSERT_NE(lv, nullptr);
    auto states = [&] {
        std::vector<int> out;
        for (const uint16_t id : {uint16_t(9), uint16_t(10), uint16_t(32783), uint16_t(32769)}) {
            ui_menu_item_record item{};
            item.mask = UIMIA_ENABLED;
            if (uiwsgi(tk, id, &item) != 0) {
                out.push_back(-1);
                continue;
            }
            out.push_back(item.enabled ? 1 : 0);
            uimnif(tk, &item);
        }
        return out;
    };
    const std::vector<int> on{1, 1, 1, 1}, off{0, 0, 0, 0};
    ASSERT_EQ(states(), on);
    const int32_t before = reinterpret_cast<vg_group *>(e->root)->count;
    pform_select_tool(e, VG_MODE_POLYGON);
    auto click = [&](int x, int y, int clicks) {
        ui_event ev{};
        ev.word[0] = UIEV_BUTTON_DOWN;
        ev.word[1] = reinterpret_cast<uintptr_t>(lv->content);
        ev.word[2] = uint16_t(lv->origin_x + x);
        ev.word[3] = uint16_t(lv->origin_y + y);
        ev.word[4] = 1;
        ev.word[5] = uintptr_t(clicks);
        ev.word[7] = 1;
        uiedvw(tk, lv->content, &ev);
        ev.word[0] = UIEV_BUTTON_UP;
        ev.word[5] = 0;
        ev.word[7] = 0;
        uiedvw(tk, lv->content, &ev);
    };
    click(100, 100, 1);
    EXPECT_EQ(states(), off) << "the first click starts the polygon";
    click(200, 100, 1);
    EXPECT_EQ(states(), off);
    click(150, 200, 2);
    EXPECT_EQ(states(), on) << "the double click finishes it";
    ASSERT_EQ(reinterpret_cast<vg_group *>(e->root)->count, before + 1);
    EXPECT_EQ(reinterpret_cast<vg_group *>(e->root)->members[before]->cls, VG_CLASS_POLYGON);
    shell_destroy_window(rc, d);
    menu_free(rc);
}

}  // namespace

namespace {

// A double click on an object whose own window is not open brings nothing forward and says
// nothing.
TEST_F(Designer, RaisingTheWindowOfAnObjectWithoutOneDoesNothing)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    field(8192, 8192);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    drain_run_messages(rc);
    const int32_t windows = calpnitems(rc->ca, d->windows);
    gob_raise_object_window(&e->field.graphics, reinterpret_cast<vg_group *>(e->root)->members[0]);
    gob_raise_object_window(&e->field.graphics, e->root);
    EXPECT_EQ(calpnitems(rc->ca, d->windows), windows);
    EXPECT_TRUE(drain_run_messages(rc).empty());
    EXPECT_EQ(rc->pending_flags & ERR_PENDING_SET, 0u);
}

}  // namespace

#include "dep.h"

namespace {

// The language session the report's code runs in, as the run's environment gives it.
dep_session *g_session = nullptr;
dep_session *test_session(run_context *) { return g_session; }

// Stops the run at its first line: it goes onto the session's stack of suspended runs.
void stop_at_first_line(ca_context *, dep_session *session, dep_progunit *, int32_t)
{
    depcxsuspend(session, 0);
}

const uint8_t kStandardImage[4] = {1, 2, 3, 4};
const depbu_descriptor kStandard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, kStandardImage, 0, 0, 0};

// A report whose program unit is stopped in the middle of its run is not closed: message 900,
// and the document stays open; once the run is gone it closes.
TEST_F(Designer, AReportWhoseCodeIsRunningIsNotClosed)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    depcx_request create{};
    create.mask0 = 0x4;
    create.builtins = &kStandard;
    create.builtin_count = 1;
    g_session = depcccreate(rc->ca, &create);
    ASSERT_NE(g_session, nullptr);
    qrolib_environment environment{};
    environment.session = test_session;
    const qrolib_environment *saved = rc->libraries;
    rc->libraries = &environment;
    // Set before the code is made, so that its lines stop at the hook.
    depcx_request hook{};
    hook.mask0 = 1u << 22;
    hook.line_hook = stop_at_first_line;
    ASSERT_EQ(depcxset(g_session, &hook), 0u);
    const char *source = "PROCEDURE main IS\n n QRO_INTEGER := 0;\nBEGIN\n n := n + 1;\nEND;\n";
    deppu_request r{};
    r.mask1 = 0x1;
    r.main_text = const_cast<char *>(source);
    r.main_length = uint32_t(std::strlen(source));
    dep_progunit *unit = deppucreate(rc->ca, g_session, &r);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(deppucompile(rc->ca, unit), 0u);
    defhandle *object = nullptr;
    defobj_create(rc, d->module, DEFK_PROGRAM_UNIT, &object);
    ASSERT_NE(object, nullptr);
    auto *u = static_cast<defobj_text *>(defmem_lock(rc, object));
    u->live = reinterpret_cast<uintptr_t>(unit);
    defmem_unlock(rc, object);
    dep_execution *e = depxccreate(rc->ca, g_session, nullptr);
    ASSERT_EQ(depxcinit(rc->ca, e, unit), 0u);
    EXPECT_EQ(depxcrun(rc->ca, e), 1u);
    depcx_request stack{};
    stack.mask0 = 1u << 6;
    depcxget(g_session, &stack);
    ASSERT_TRUE(stack.suspended && calpnitems(rc->ca, stack.suspended) == 1) << "the run did not stop";
    drain_run_messages(rc);
    shell_set_current_document(rc, d);
    EXPECT_EQ(doc_close_report(rc, 0), 0);
    const std::vector<std::string> said = drain_run_messages(rc);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("0900"), std::string::npos) << said[0];
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 1);
    // The run gone, the report closes.
    depxcdestroy(rc->ca, e);
    EXPECT_EQ(doc_close_report(rc, 0), 1);
    EXPECT_EQ(calpnitems(rc->ca, rc->ui_shell->documents), 0);
    deppudestroy(rc->ca, unit);
    rc->libraries = saved;
    depcxdestroy(g_session);
}

}  // namespace

namespace {

// The import and export dialogs of the graphics editor run modally; a window of the test's own,
// sent a message before the command, answers them from inside their run: the file name typed,
// then OK.
struct dialog_answer {
    ut_context *tk = nullptr;
    const char *dialog = nullptr;
    std::string file;
    int tries = 0;
    bool answered = false;
};
dialog_answer *g_answer = nullptr;
constexpr uint32_t kAnswer = WIN_USER + 72;

void send_to_dialog(ut_context *tk, ui_window *window, uintptr_t code, ui_view *view)
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    ui_window_attrs bound{};
    bound.mask = 0x2;
    if (uiwng(tk, window, &bound) == 0 && bound.callback)
        bound.callback(tk, &e, bound.user_data);
}

intptr_t answer_proc(win_window *self, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    if (message != kAnswer || !g_answer)
        return win_default_proc(self, message, wparam, lparam);
    dialog_answer &a = *g_answer;
    ui_window *window = remuwfd(a.tk, a.dialog);
    if (!window) {
        if (++a.tries < 50)
            win_post(self, kAnswer, 0, 0);
        return 0;
    }
    ui_view *content = uiwngc(a.tk, window);
    const vg_string name{const_cast<char *>(a.file.c_str()), -1, 0};
    vgibsf(a.tk, window, "nf", &name);
    send_to_dialog(a.tk, window, 4201, remuvf(a.tk, content, "nf"));
    send_to_dialog(a.tk, window, UIEV_BUTTON_PRESSED, remuvf(a.tk, content, "ok"));
    a.answered = true;
    return 0;
}

// The display's menu commands 29188 and 29184: the selected box goes out through the export
// dialog, and what the import dialog reads back joins the form as the new selection and is
// adopted as boilerplate, with a layout's line width.
TEST_F(Designer, ExportAndImportCommandsCarryADrawingOutOfTheFormAndBackAsBoilerplate)
{
    setenv("QDL_HFK2", (std::string(QUENDAL_TEST_HOME) + "/resources").c_str(), 1);
    win_register_class("pform-answer", answer_proc);
    win_window *answerer = win_create("pform-answer", "", 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(answerer, nullptr);
    dialog_answer answer;
    answer.tk = tk;
    g_answer = &answer;
    auto command = [&](pform_editor *e, int32_t number, const char *dialog) {
        answer.dialog = dialog;
        answer.file = (folder.path() / "box.vgs").string();
        answer.tries = 0;
        answer.answered = false;
        win_post(answerer, kAnswer, 0, 0);
        ui_event event{};
        event.word[0] = 4137;
        event.word[2] = uintptr_t(number);
        pform_display_event_handler(tk, &event, e);
    };

    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(pform_open_editor_display(rc, d), 0) << ::testing::PrintToString(drain_run_messages(rc));
    pform_editor *e = pform_editor_of(d);
    ASSERT_NE(e, nullptr);
    vg_context *ctx = &e->field.graphics;
    vgor_record box{};
    box.header.base.mask = 0x80;
    box.header.base.cls = VG_CLASS_RECTANGLE;
    box.header.mask = 0x1;
    box.header.line_width = 113;
    box.mask = 1;
    box.box = {8192, 8192, 16384, 4096};
    vg_object *shape = nullptr;
    ASSERT_FALSE(vg_is_fatal(vg_create(ctx, &shape, &box)));
    ASSERT_FALSE(vg_is_fatal(vgogsa(ctx, e->root, &shape, 1, 0)));
    shape->flags |= VG_FLAG_SELECTED;
    const int32_t before = reinterpret_cast<vg_group *>(e->root)->count;

    command(e, 29188, "vgibex");
    EXPECT_TRUE(answer.answered);
    ASSERT_TRUE(std::filesystem::exists((folder.path() / "box.vgs").string()));

    drain_run_messages(rc);
    command(e, 29184, "vgibim");
    EXPECT_TRUE(answer.answered);
    EXPECT_TRUE(drain_run_messages(rc).empty());
    EXPECT_EQ(shape->flags & VG_FLAG_SELECTED, 0) << "the imported drawing is the selection now";
    auto *root = reinterpret_cast<vg_group *>(e->root);
    ASSERT_EQ(root->count, before + 1);
    // The exported selection was the box alone: it comes back as a box, adopted as boilerplate.
    vg_object *copy = root->members[root->count - 1];
    EXPECT_NE(copy->flags & VG_FLAG_SELECTED, 0);
    ASSERT_EQ(copy->cls, VG_CLASS_RECTANGLE);
    EXPECT_EQ(reinterpret_cast<vg_shape *>(copy)->line_width, 2048);
    defhandle *b = pform_definition_of(e, copy);
    ASSERT_NE(b, nullptr);
    auto *h = reinterpret_cast<defobj_boilerplate *>(header(b));
    EXPECT_EQ(defmem_text(rc, h->h.name).rfind("PB_", 0), 0u) << defmem_text(rc, h->h.name);
    EXPECT_EQ(h->h.x, 8192);
    EXPECT_EQ(h->h.wd, 16384);

    g_answer = nullptr;
    win_destroy(answerer);
    unsetenv("QDL_HFK2");
}

}  // namespace

namespace {

int count_activations(ut_context *, ui_event *event, void *user)
{
    if (event->word[0] == IBVIEW_ACTIVATE)
        ++*static_cast<int *>(user);
    return 0;
}

// What the box's window shows on the headless screen, once what is queued is drawn.
std::vector<uint32_t> pixels_of(ut_context *tk, ui_view *view)
{
    int quit = 0;
    uiwsrnb(tk, &quit);
    std::vector<uint32_t> out;
    win_dc *raster = win_window_raster(uivwzSystemWindow(view));
    if (!raster)
        return out;
    for (int y = 0; y < win_dc_height(raster); ++y)
        for (int x = 0; x < win_dc_width(raster); ++x)
            out.push_back(win_dc_get_pixel(raster, x, y));
    return out;
}

ui_event pointer(uint32_t code, ui_view *view, int x, int y, int held)
{
    ui_event e{};
    e.word[0] = code;
    e.word[1] = reinterpret_cast<uintptr_t>(view);
    e.word[2] = uintptr_t(uint16_t(int16_t(x)));
    e.word[3] = uintptr_t(uint16_t(int16_t(y)));
    e.word[4] = 1;
    e.word[5] = uintptr_t(held);
    return e;
}

// The image box posts 35066 only when the button goes up while pressed inside it; a move out
// and back switches its pressed look; a disabled box takes no press and posts nothing, and
// shows itself again when enabled.
TEST_F(Designer, TheImageBoxPostsItsActivateEventOnlyForAPressAndReleaseInside)
{
    ASSERT_EQ(ibview_ensure_class(tk), 0);
    ASSERT_EQ(ibview_ensure_class(tk), 0) << "a second registration finds the class";
    // A window on the headless screen to hold it.
    ui_window_attrs place{};
    place.mask = 0x10 | 0x20;
    place.x = 100;
    place.y = 100;
    place.width = 200;
    place.height = 120;
    ui_window *root = uiwnc(tk, &place);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(uiwnsh(tk, root), 0);
    int activations = 0;
    ui_view_attrs geometry{};
    geometry.mask = 0x1 | 0x4 | 0x40000000 | 0x80000000u;
    geometry.callback = count_activations;
    geometry.user_data = &activations;
    geometry.x = 20;
    geometry.y = 30;
    geometry.event_mask = 0xF;
    geometry.mask2 = 0x1;
    geometry.mapped = 1;
    ibview_attrs attrs{};
    attrs.mask = IBVIEW_ICON;
    attrs.icon = ui_string{const_cast<char *>("no_such_icon"), -1, 0};
    // A panel on the screen to hold it.
    ui_view_attrs shown{};
    shown.mask = 0x4 | 0x10 | 0x80000000u;
    shown.width = 200;
    shown.height = 120;
    shown.mask2 = 0x1;
    shown.mapped = 1;
    ui_view *panel = uivwc(tk, uidnvc(), uiwnzContentView(root), &shown, nullptr);
    ASSERT_NE(panel, nullptr);
    ui_view *box = ibview_create(tk, panel, &geometry, &attrs);
    ASSERT_NE(box, nullptr);
    auto *b = static_cast<ibview_instance *>(uivrgi(box));
    ASSERT_NE(b, nullptr);
    // An icon of unknown size counts as 32 by 32: the box is 6 larger each way.
    EXPECT_EQ(b->width, 38);
    EXPECT_EQ(b->height, 38);
    EXPECT_EQ(b->state, 0);
    EXPECT_STREQ(b->icon, "no_such_icon");
    int quit = 0;

    struct step {
        uint32_t code;
        int x, y, held;
        int32_t state;
    };
    const struct {
        const char *what;
        std::vector<step> steps;
        int posted;
    } cases[] = {
        {"press, move out, release outside",
         {{UIEV_BUTTON_DOWN, 5, 5, 0, 2}, {UIEV_MOTION, 60, 60, 1, 1}, {UIEV_BUTTON_UP, 60, 60, 0, 0}}, 0},
        {"press and release inside", {{UIEV_BUTTON_DOWN, 5, 5, 0, 2}, {UIEV_BUTTON_UP, 6, 6, 0, 0}}, 1},
        {"out and back in before the release",
         {{UIEV_BUTTON_DOWN, 5, 5, 0, 2}, {UIEV_MOTION, -3, 5, 1, 1}, {UIEV_MOTION, 10, 10, 1, 2},
          {UIEV_BUTTON_UP, 10, 10, 0, 0}},
         1},
        {"a release without a press", {{UIEV_BUTTON_UP, 5, 5, 0, 0}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        activations = 0;
        for (const step &s : c.steps) {
            ui_event e = pointer(s.code, box, s.x, s.y, s.held);
            uiedvw(tk, box, &e);
            EXPECT_EQ(b->state, s.state) << s.code;
        }
        uiwsrnb(tk, &quit);
        EXPECT_EQ(activations, c.posted);
    }
    // Pressed, the box looks sunk; released, as before (the clicks gave it the focus).
    const std::vector<uint32_t> up = pixels_of(tk, box);
    ui_event down = pointer(UIEV_BUTTON_DOWN, box, 5, 5, 0);
    uiedvw(tk, box, &down);
    EXPECT_NE(pixels_of(tk, box), up) << "the pressed box is drawn pressed";
    ui_event release = pointer(UIEV_BUTTON_UP, box, 5, 5, 0);
    uiedvw(tk, box, &release);
    EXPECT_EQ(pixels_of(tk, box), up);

    // Disabled: state -1, presses ignored, nothing posted, still painted.
    ui_view_attrs off{};
    off.mask = 0x1000;
    off.enabled = 0;
    ASSERT_EQ(uivws(tk, box, &off), 0);
    EXPECT_EQ(b->state, -1);
    const std::vector<uint32_t> disabled = pixels_of(tk, box);
    activations = 0;
    for (uint32_t code : {uint32_t(UIEV_BUTTON_DOWN), uint32_t(UIEV_BUTTON_UP)}) {
        ui_event e = pointer(code, box, 5, 5, 0);
        uiedvw(tk, box, &e);
        EXPECT_EQ(b->state, -1);
    }
    ui_event key{};
    key.word[0] = UIEV_KEY;
    key.word[1] = reinterpret_cast<uintptr_t>(box);
    key.word[3] = 13;
    uiedvw(tk, box, &key);
    uiwsrnb(tk, &quit);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(pixels_of(tk, box), disabled) << "a disabled box does not take the press";
    off.enabled = 1;
    ASSERT_EQ(uivws(tk, box, &off), 0);
    EXPECT_EQ(b->state, 0);
    // Enter with the focus activates it.
    ui_event focus{};
    focus.word[0] = UIEV_FOCUS_PATH_IN;
    focus.word[1] = reinterpret_cast<uintptr_t>(box);
    uiedvw(tk, box, &focus);
    uiedvw(tk, box, &key);
    uiwsrnb(tk, &quit);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(key.word[7], 1u) << "the key is marked used";
    EXPECT_EQ(uivwd(tk, box), 0);
    EXPECT_EQ(uivwd(tk, panel), 0);
    EXPECT_EQ(uiwnd(tk, root), 0);
    uiwsrnb(tk, &quit);
}

// Printer set-up on A4, then on Letter: the shell's page frame is each printable area in
// drawing units, 8192 per inch; without a printer it is all zero.
TEST_F(Designer, PrinterSetUpGivesTheShellThePageFrameOfEachPaper)
{
    shell_record *shell = rc->ui_shell;
    shell->page_frame[2] = 1;
    ASSERT_EQ(disp_page_setup_from_printer(rc), 0);
    EXPECT_EQ(std::vector<int32_t>(shell->page_frame, shell->page_frame + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    // Printer set-up (32780) makes the shell's printer, and the frame follows it.
    ASSERT_EQ(designer_command_handler(rc, 32780, nullptr), 1);
    ASSERT_NE(shell->printer, nullptr);
    EXPECT_EQ(std::vector<int32_t>(shell->page_frame, shell->page_frame + 4),
              (std::vector<int32_t>{0, 0, 612 * 8192 / 72, 792 * 8192 / 72}));
    auto *printer = static_cast<ui_surface *>(shell->printer);
    for (const auto &[paper, width, height] : {std::tuple{int16_t(WIN_DMPAPER_A4), 595, 842},
                                              std::tuple{int16_t(WIN_DMPAPER_LETTER), 612, 792}}) {
        SCOPED_TRACE(paper);
        ui_printer_attrs got{};
        got.mask = UIPRA_DEVMODE;
        ASSERT_EQ(uiprg(tk, printer, &got), 0);
        auto *settings = static_cast<win_devmode *>(got.devmode);
        settings->fields |= WIN_DM_PAPERSIZE;
        settings->paper_size = paper;
        ASSERT_EQ(uiprs(tk, printer, &got), 0);
        uiprf(tk, &got);
        ASSERT_EQ(disp_page_setup_from_printer(rc), 0);
        // 8192 units an inch over 72 points an inch, rounded.
        EXPECT_EQ(shell->page_frame[0], 0);
        EXPECT_EQ(shell->page_frame[1], 0);
        EXPECT_EQ(shell->page_frame[2], (width * 8192 + 36) / 72);
        EXPECT_EQ(shell->page_frame[3], (height * 8192 + 36) / 72);
    }
    EXPECT_EQ(uiprd(tk, printer), 0);
    shell->printer = nullptr;
}

// A printer chosen in the designer goes to the layout editor's window, whose font chooser then
// offers that printer's fonts; the form's window is not laid out for it. A printer that goes
// away leaves no window holding it.
TEST_F(Designer, APrinterChosenReachesTheLayoutWindowAndItsFonts)
{
    shell_record *shell = rc->ui_shell;
    document = new_report();
    ASSERT_NE(document, nullptr);
    menu_toggle_editor_window(rc, 307, 1);
    ASSERT_NE(open(document), nullptr);
    ui_window *layout = shell_find_window(rc, 100, nullptr);
    ui_window *form = shell_find_window(rc, 102, nullptr);
    ASSERT_NE(layout, nullptr);
    ASSERT_NE(form, nullptr);
    auto printer_of = [&](ui_window *w) {
        ui_window_attrs got{};
        got.mask = 0x80000000u;
        got.mask2 = 0x4000;
        EXPECT_EQ(uiwng(tk, w, &got), 0);
        return got.printer;
    };
    auto fonts_of = [&](ui_window *w) {
        ui_font_selection_attrs got{};
        got.mask = 0x1;
        EXPECT_EQ(uifmg(tk, uiwngf(tk, w), &got), 0);
        return got.surface;
    };
    EXPECT_EQ(printer_of(layout), nullptr);
    ui_surface *screen = fonts_of(layout);

    ASSERT_EQ(designer_command_handler(rc, 32780, nullptr), 1);
    auto *printer = static_cast<ui_surface *>(shell->printer);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer_of(layout), printer);
    EXPECT_EQ(fonts_of(layout), printer) << "the font chooser of the layout offers the printer's fonts";
    EXPECT_EQ(printer_of(form), nullptr);

    EXPECT_EQ(uiprd(tk, printer), 0);
    shell->printer = nullptr;
    EXPECT_EQ(printer_of(layout), nullptr);
    EXPECT_EQ(fonts_of(layout), screen);
}

}  // namespace

namespace {

struct heard_ruler {
    std::vector<std::array<int64_t, 5>> events;
    ui_event_callback callback = nullptr;
    void *data = nullptr;
};

int record_ruler(ut_context *tk, ui_event *event, void *user)
{
    auto *h = static_cast<heard_ruler *>(user);
    h->events.push_back({int64_t(event->word[0]), int32_t(event->word[2]), int32_t(event->word[3]),
                         int32_t(event->word[4]), int32_t(event->word[5])});
    return h->callback ? h->callback(tk, event, h->data) : 0;
}

// The rulers of the form's window hear an object's extent (32769 with its four words): its
// outer box, or for the OLE container its geometry less its line width; with the page flag the
// shell's page frame stands in, sent as the rulers' exposure.
TEST_F(Designer, TheRulersHearAnObjectsBoxAndThePageFrame)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    field(8192, 8192);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    auto *doc = static_cast<vgi_document *>(uivrgi(e->view));
    ASSERT_NE(doc, nullptr);
    auto *lv = static_cast<vgi_layout_view *>(uivrgi(doc->current_pane));
    ASSERT_NE(lv, nullptr);
    heard_ruler heard[2];
    ui_view *rulers[2] = {lv->horizontal_ruler, lv->vertical_ruler};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(rulers[i], nullptr);
        ui_view_attrs a{};
        a.mask = 0x1;
        ASSERT_EQ(uivwg(tk, rulers[i], &a), 0);
        heard[i].callback = a.callback;
        heard[i].data = a.user_data;
        a.callback = record_ruler;
        a.user_data = &heard[i];
        ASSERT_EQ(uivws(tk, rulers[i], &a), 0);
    }
    vg_context *ctx = &e->field.graphics;
    vg_object *f = reinterpret_cast<vg_group *>(e->root)->members[0];
    ctx->util.classes[f->cls].bb(ctx, f, 2);
    const vg_rect outer = f->drawn, inner = f->geometric;
    const int32_t lw = reinterpret_cast<vg_shape *>(f)->line_width;
    auto last = [&](int i) { return heard[i].events.empty() ? std::array<int64_t, 5>{} : heard[i].events.back(); };

    gob_update_view_item(ctx, f, e->window);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(last(i), (std::array<int64_t, 5>{32769, outer.x, outer.y, outer.width, outer.height})) << i;
    gob_get_object_geometry(ctx, f, e->window, 0, 1, 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(last(i), (std::array<int64_t, 5>{32769, inner.x + (lw + 1) / 2, inner.y + (lw + 1) / 2,
                                                   inner.width - lw, inner.height - lw}))
            << i;
    rc->ui_shell->page_frame[0] = 0;
    rc->ui_shell->page_frame[1] = 0;
    rc->ui_shell->page_frame[2] = 8192;
    rc->ui_shell->page_frame[3] = 16384;
    const vg_rect any{1, 2, 3, 4};
    gob_set_ruler_items(ctx, &any, e->window, 1, 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(last(i), (std::array<int64_t, 5>{UIEV_EXPOSE, 0, 0, 8192, 16384})) << i;
    // Without a rectangle the rulers are only drawn again.
    const size_t heard_before = heard[0].events.size();
    gob_set_ruler_items(ctx, nullptr, e->window, 0, 0);
    EXPECT_EQ(heard[0].events.size(), heard_before);
    for (int i = 0; i < 2; ++i) {
        ui_view_attrs a{};
        a.mask = 0x1;
        a.callback = heard[i].callback;
        a.user_data = heard[i].data;
        uivws(tk, rulers[i], &a);
    }
}


// An OLE object of the form whose outlines are switched on (Show Objects, 212) tells the
// designer: the rulers of the form's window hear the object's geometry less its line width,
// while the window is the active one; a link re-pointed away from it shows in the shell's
// active window.
TEST_F(Designer, AnObjectsChangeShowsItsGeometryInTheEditorsRulers)
{
    shell_document_record *d = new_report();
    ASSERT_NE(d, nullptr);
    field(8192, 8192);
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(rc->ole, nullptr);
    ole_set_geometry_display(rc, disp_show_ole_geometry);
    auto *lv = static_cast<vgi_layout_view *>(uivrgi(static_cast<vgi_document *>(uivrgi(e->view))->current_pane));
    ASSERT_NE(lv, nullptr);
    heard_ruler heard;
    ui_view_attrs a{};
    a.mask = 0x1;
    ASSERT_EQ(uivwg(tk, lv->horizontal_ruler, &a), 0);
    heard.callback = a.callback;
    heard.data = a.user_data;
    a.callback = record_ruler;
    a.user_data = &heard;
    ASSERT_EQ(uivws(tk, lv->horizontal_ruler, &a), 0);

    // A picture object of the report, as the layout editor stores one, bound to the field.
    std::vector<uint8_t> dib;
    for (uint32_t v : {40u, 1u, 1u, 0x00180001u, 0u, 0u, 0u, 0u, 0u, 0u, 0x00FFFFFFu})
        for (int i = 0; i < 4; i++) dib.push_back(uint8_t(v >> (8 * i)));
    const std::vector<uint8_t> bytes = lay_ole_static_picture(dib);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, d->module));
    ole_object_holder *holder = m->ole_holder;
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->container, nullptr);
    ASSERT_EQ(ole_object_bytes_to_storage(rc, m, 77, bytes.data(), bytes.size()), 0);
    defmem_unlock(rc, d->module);
    ole_tenant *t = nullptr;
    ASSERT_EQ(ole_tenant_load(holder, 77, &t), 0);
    ASSERT_NE(t, nullptr);
    vg_context *ctx = &e->field.graphics;
    vg_object *f = reinterpret_cast<vg_group *>(e->root)->members[0];
    ASSERT_EQ(tenant_bind(t, f, nullptr, holder->container), 0);
    const int32_t identity[7] = {1, 1, 1, 1, 0, 0, 0};
    container_select_object(holder->container, ctx, f, nullptr, identity);
    holder->container->display_window = shell_get_hwnd(rc, e->window);
    holder->container->frame = rc->ole->frame;
    ASSERT_NE(holder->container->display_window, nullptr);
    win_activate(static_cast<win_window *>(holder->container->display_window));

    ctx->util.classes[f->cls].bb(ctx, f, 1);
    const vg_rect inner = f->geometric;
    const int32_t lw = reinterpret_cast<vg_shape *>(f)->line_width;
    const std::array<int64_t, 5> geometry{32769, inner.x + (lw + 1) / 2, inner.y + (lw + 1) / 2, inner.width - lw,
                                          inner.height - lw};
    heard.events.clear();
    EXPECT_EQ(menu_dispatch(rc, 212, nullptr), 1);
    EXPECT_TRUE(t->state & TENANT_SHOW_OUTLINE);
    ASSERT_FALSE(heard.events.empty()) << "the rulers heard nothing of the object";
    EXPECT_EQ(heard.events.back(), geometry);

    // Placed anew (a link re-pointed) while the main window is active: the shell's active
    // window shows it, here the form's own.
    if (!rc->ole->frame) {
        ASSERT_EQ(ole_register_window(rc, nullptr), 0);
        holder->container->frame = rc->ole->frame;
    }
    rc->ui_shell->active_window = e->window;
    win_activate(nullptr);
    heard.events.clear();
    tenant_notify_placed(t);
    ASSERT_FALSE(heard.events.empty());
    EXPECT_EQ(heard.events.back(), geometry);

    a.callback = heard.callback;
    a.user_data = heard.data;
    uivws(tk, lv->horizontal_ruler, &a);
    holder->container->display = nullptr;
    ole_tenant_release_ref(&t, 0, nullptr);
}

}  // namespace

namespace {

// The display's window has the graphics editor's tool palette with the field tool in the
// symbol tool's place (no symbols are parameter-form boilerplate), its icon known to the
// application; the palette's button for it makes it the display's tool.
TEST_F(Designer, TheToolPaletteOffersTheFieldToolWithItsOwnIcon)
{
    shell_document_record *d = new_report();
    pform_editor *e = open(d);
    ASSERT_NE(e, nullptr);
    auto *doc = static_cast<vgi_document *>(uivrgi(e->view));
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->tool_slots, nullptr) << "the window's document was made without its tools";
    EXPECT_NE(doc->mode_toolbars[0], nullptr);
    EXPECT_EQ(doc->tool_slots[PFORM_FIELD_SLOT].mode, uint32_t(PFORM_TOOL_FIELD));
    EXPECT_STREQ(doc->tool_slots[PFORM_FIELD_SLOT].icon, "ymlf");
    EXPECT_EQ(doc->tool_slots[1].mode, uint32_t(VG_MODE_OBJECT_SELECTION));
    for (const char *icon : {"ymlf", "ymlfM", "ymlfl", "ymlflM"}) {
        const ui_string name{const_cast<char *>(icon), -1, 0};
        int16_t w = 0, h = 0;
        EXPECT_EQ(uiicgs(tk, nullptr, &name, &w, &h), 0) << icon;
        EXPECT_EQ(w, 16) << icon;
    }
    ui_event press{};
    press.word[0] = 8205;
    press.word[1] = reinterpret_cast<uintptr_t>(e->window);
    press.word[2] = uintptr_t(int32_t(VGI_MODE_BUTTON_BASE) + PFORM_TOOL_FIELD);
    EXPECT_EQ(pform_display_event_handler(tk, &press, e), 1);
    EXPECT_EQ(doc->current_mode, uint32_t(PFORM_TOOL_FIELD));
}

}  // namespace
