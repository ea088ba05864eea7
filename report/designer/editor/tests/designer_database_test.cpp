// The designer saving into a database: the demo report with a field drawn on its parameter
// form is saved through the database module dialog into SQLite and PostgreSQL, where the
// field's row holds its page and form flag; opened again from the database its form shows the
// field where it was drawn; and the file and database copies run to the same PDF text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "bridge.h"
#include "db_fixture.h"
#include "definition.h"
#include "definition_store.h"
#include "designer_commands.h"
#include "layout_editing.h"
#include "paramform.h"
#include "report_editor.h"
#include "report_run.h"
#include "rem_ui.h"
#include "run_command.h"
#include "runtime_preview.h"
#include "ymbdlg.h"
#include "ymbmenu.h"

namespace {

int32_t save_into_database(run_context *rc, const dlg_name_record *record, int32_t, void *)
{
    return dlg_db_save_as(rc, record, 1);
}

int32_t open_from_database(run_context *rc, const dlg_name_record *record, int32_t, void *)
{
    const doc_open_request request{record->name, record->mask};
    doc_open_completion(rc, &request, 1, nullptr);
    return 1;
}

class DesignerDatabase : public DbTest {
protected:
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    std::string dir;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DbTest::SetUp());
        dir = folder.str();
        const std::string load = GetParam() == Kind::sqlite
                                     ? "sqlite3 -bail '" + database_.substr(7) + "'"
                                     : "psql -X -q -v ON_ERROR_STOP=1 '" + base_ + " dbname=" + pgdb_ + "'";
        int status = -1;
        run_command(load + " < '" + std::string(QUENDAL_SAMPLES) + "/demo.sql' >/dev/null", &status);
        ASSERT_EQ(status, 0);
        const std::string said = run_command("cd '" + dir + "' && '" + std::string(DEFINITION_TABLES) +
                                                 "' 'USERID=" + connect() + "' 2>&1",
                                             &status);
        ASSERT_EQ(status, 0) << said;
        std::vector<std::string> args{"designer", "paramform=no", "batch=no"};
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
        // The report runs as the designer program runs it.
        static const run_program_services program{prt_report_run,           qroenv_validate_parameter,
                                                  qro_bridge_destroy,       prt_install_number_masks,
                                                  prev_dispatch_one_report, prev_run_screen,
                                                  nullptr,                  pform_run_before_report,
                                                  qroenv_run_form_trigger};
        rc->program = &program;
        rc->ui_shell->editor_opener = designer_editor_opener;
        rc->ui_shell->designer_command = designer_command_handler;
        // Modules go to the database unless the user asks for a file.
        prefs_of_run(rc)->flags = 0x20;
        ASSERT_EQ(fe_logon(rc, connect().c_str()), 1) << ::testing::PrintToString(drain_run_messages(rc));
    }
    void TearDown() override
    {
        if (rc) {
            shell_record *shell = rc->ui_shell;
            while (shell && calpnitems(rc->ca, shell->documents) > 0) {
                shell_set_current_document(
                    rc, reinterpret_cast<shell_document_record *>(calplast(rc->ca, shell->documents)));
                doc_close_report(rc, 0);
            }
            // A run inside the shell leaves the language session to it; the shell's end lets
            // it go once the documents are closed.
            if (rc->program && rc->program->release)
                rc->program->release(rc);
            rc->current_module = nullptr;
            shell_disconnect(rc);
            prefs_release(rc);
            stop_shell_run(rc, tk);
        }
        DbTest::TearDown();
    }
    std::string tool(const std::string &sql)
    {
        const std::string command =
            GetParam() == Kind::sqlite
                ? "sqlite3 '" + database_.substr(7) + "' \"" + sql + "\""
                : "psql -X -A -t -q '" + base_ + " dbname=" + pgdb_ + "' -c \"" + sql + "\"";
        std::string out = run_command(command + " 2>&1");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    ui_view *item(int32_t n)
    {
        ui_window *w = shell_find_window_by_number(rc, 13);
        return w ? item_find_by_number(rc, uiwnzContentView(w), n) : nullptr;
    }
    // The database module dialog with a name typed and OK pressed.
    int32_t module_dialog(int32_t operation, dlg_db_module_callback callback, const char *name)
    {
        dlg_db_module_data data{operation, callback, nullptr, 2, 0, 1};
        dlg_state *s = dlg_select_db_module_open(rc, &data, nullptr);
        if (!s)
            return -1;
        item_field_set_text(rc, item(3), name);
        ui_event event{};
        event.word[0] = UIEV_BUTTON_PRESSED;
        event.word[1] = reinterpret_cast<uintptr_t>(item(101));
        dlg_item_callback(tk, &event, s);
        return data.result;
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
    std::string name_of(defhandle *d)
    {
        auto *h = static_cast<defobj_header *>(defmem_lock(rc, d));
        std::string name = h && h->name ? defmem_text(rc, h->name) : "";
        defmem_unlock(rc, d);
        return name;
    }
    // The form's fields by name with the rectangle each shows in the display.
    std::vector<std::pair<std::string, vg_rect>> shown_fields(pform_editor *e)
    {
        std::vector<std::pair<std::string, vg_rect>> out;
        auto *root = reinterpret_cast<vg_group *>(e->root);
        for (int32_t i = 0; root && i < root->count; ++i)
            if (root->members[i]->cls == GOB_EDITOR_CLASS_YMBFF)
                out.emplace_back(name_of(pform_definition_of(e, root->members[i])), root->members[i]->geometric);
        return out;
    }
    std::string pdf_text(const std::string &report, const std::string &name)
    {
        int status = -1;
        const std::string pdf = dir + "/" + name + ".pdf";
        const std::string ran = run_command("cd '" + dir + "' && '" + std::string(BRISOLT) + "' 'report=" + report +
                                                "' 'userid=" + connect() + "' destype=file desformat=PDF 'desname=" +
                                                pdf + "' batch=yes 2>&1",
                                            &status);
        EXPECT_EQ(status, 0) << report << ": " << ran;
        return run_command("pdftotext -layout '" + pdf + "' -");
    }

    TemporaryFolder folder{"designer-database"};
};

bool rect_equal(const vg_rect &a, const vg_rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_P(DesignerDatabase, ADrawnFieldIsSavedIntoTheDatabaseOpenedFromItAndRunsLikeTheFileCopy)
{
    defhandle *module =
        defmod_read_text_file(rc, tk, (std::string(QUENDAL_SAMPLES) + "/demo.rex").c_str(), dir.c_str());
    ASSERT_NE(module, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    rc->current_module = module;
    shell_document_record *d = doc_create_report_document(rc, module, "demo", 0);
    ASSERT_NE(d, nullptr);
    // Parameter Form (308): the demo's default form, then a field drawn 2.5 pages down.
    ASSERT_EQ(menu_dispatch(rc, 308, nullptr), 1);
    pform_editor *e = pform_editor_of(d);
    ASSERT_NE(e, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    const int32_t page = form(d)->form_hgt;
    ASSERT_GT(page, 0);
    vgor_record r{};
    r.header.base.mask = 0x80;
    r.header.base.cls = GOB_EDITOR_CLASS_YMBFF;
    r.mask = 1;
    r.box = {8192, page * 5 / 2, 16384, 2165};
    vg_object *drawn = nullptr;
    ASSERT_FALSE(vg_is_fatal(vg_create(&e->field.graphics, &drawn, &r)));
    ASSERT_FALSE(vg_is_fatal(vgogsa(&e->field.graphics, e->root, &drawn, 1, 1)));
    // Its extent, as the tool's creation leaves it.
    e->field.graphics.util.classes[drawn->cls].bb(&e->field.graphics, drawn, 3);
    defhandle *made = pform_definition_of(e, drawn);
    const std::string name = name_of(made);
    ASSERT_EQ(name.rfind("PF_", 0), 0u) << name;
    // The user gives it the source of the form's first field, as its property sheet would.
    auto *first = reinterpret_cast<defhandle *>(calpitem(rc->ca, form(d)->lists[DEFFORM_FIELDS], 0));
    ASSERT_NE(first, made);
    uint32_t source = 0;
    auto *h = static_cast<defobj_header *>(defmem_lock(rc, first));
    defobj_stored_int_get(rc, h, "SOURCE_ID", &source);
    defmem_unlock(rc, first);
    ASSERT_NE(source, 0u);
    h = static_cast<defobj_header *>(defmem_lock(rc, made));
    defobj_stored_int_set(rc, h, "SOURCE_ID", source);
    defmem_unlock(rc, made);

    // Run (114) from the editor, to a PDF file as the command line's destination: the drawn
    // field committed into the form (its page set), and the report as the editors left it
    // written out.
    const std::string ran = dir + "/from-editor.pdf";
    rc->options->destype = 22052;
    rc->options->desname = ran.c_str();
    rc->options->desformat = "PDF";
    EXPECT_EQ(menu_dispatch(rc, 114, nullptr), 1);
    rc->options->destype = 0;
    rc->options->desname = nullptr;
    rc->options->desformat = nullptr;
    EXPECT_EQ(static_cast<defobj_header *>(defmem_lock(rc, made))->page, 3);
    defmem_unlock(rc, made);
    EXPECT_EQ(rc->result_code, 0) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(rc->pending_output, nullptr);
    const std::string from_editor = run_command("pdftotext -layout '" + ran + "' -");

    // Save As (104): the editors committed, then the module dialog names it in the database.
    EXPECT_EQ(designer_command_handler(rc, 104, nullptr), 0) << "the shell goes on to ask where";
    const auto before = shown_fields(e);
    ASSERT_EQ(module_dialog(10311, save_into_database, "DRAWN"), 1)
        << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(tool("select count(*) from GUQ2_MODULE where MODNAME = 'DRAWN'"), "1");
    EXPECT_EQ(tool("select PAGE, FORMATFLAG & 16 from GUQ2_FIELD where NAME = '" + name + "' and OWNER = '" +
                   user() + "'"),
              "3|16");
    // A definition file of the same report.
    const std::string file = dir + "/drawn.rdf";
    const dlg_name_record to_file{file.c_str(), 2};
    ASSERT_EQ(dlg_db_save_as(rc, &to_file, 2), 1) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_NE(run_command("cat '" + file + "'").find(name), std::string::npos);
    // The password of the user id is in no saved copy.
    EXPECT_EQ(run_command("grep -c tiger '" + file + "'"), "0\n");
    if (GetParam() == Kind::sqlite)
        EXPECT_EQ(run_command("sqlite3 '" + database_.substr(7) + "' .dump | grep -c tiger"), "0\n");
    else
        EXPECT_EQ(run_command("pg_dump -a '" + base_ + " dbname=" + pgdb_ + "' | grep -c tiger"), "0\n");
    EXPECT_TRUE(drain_run_messages(rc).empty());

    // Closed and opened again from the database, the form shows the same fields in the same
    // places.
    ASSERT_EQ(doc_close_report(rc, 0), 1);
    ASSERT_EQ(module_dialog(10310, open_from_database, "DRAWN"), 1);
    shell_document_record *again = rc->ui_shell->current;
    ASSERT_NE(again, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    ASSERT_EQ(menu_dispatch(rc, 308, nullptr), 1);
    pform_editor *reopened = pform_editor_of(again);
    ASSERT_NE(reopened, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    const auto after = shown_fields(reopened);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_TRUE(rect_equal(after[i].second, before[i].second))
            << after[i].first << ": " << after[i].second.x << "," << after[i].second.y << " " << after[i].second.width
            << "x" << after[i].second.height << " was " << before[i].second.x << "," << before[i].second.y << " "
            << before[i].second.width << "x" << before[i].second.height;
    }

    // The database copy, taken out by the converter once the designer has let it go, runs to
    // the same text as the file.
    ASSERT_EQ(doc_close_report(rc, 0), 1);
    std::string out;
    int status = -1;
    out = run_command("cd '" + dir + "' && '" + std::string(DUNMARR) + "' 'USERID=" + connect() +
                          "' STYPE=Database SOURCE=DRAWN DTYPE=ReportBinary DEST=stored.rdf LOGFILE=conv.log "
                          "BATCH=YES 2>&1",
                      &status);
    ASSERT_EQ(status, 0) << out;
    const std::string expected = pdf_text(file, "file");
    EXPECT_NE(expected.find("ACCOUNTING"), std::string::npos) << expected;
    EXPECT_EQ(pdf_text("stored.rdf", "stored"), expected);
    EXPECT_EQ(from_editor, expected) << "the run from the editor";
}

INSTANTIATE_TEST_SUITE_P(Databases, DesignerDatabase, testing::Values(Kind::sqlite, Kind::postgres), kind_name);

}  // namespace
