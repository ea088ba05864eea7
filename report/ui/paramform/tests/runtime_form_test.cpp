// The runtime parameter form on a headless window system: fixed choice lists and a list of
// values become pop lists, the run button stores the values and stops at the first bad one,
// choosing printer names the printer in DESNAME, paging buttons follow the page count, and a
// generated form goes with its window and leaves the report as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "dialog_items.h"
#include "kolvane.h"
#include "rem.h"
#include "kolvane_controls.h"
#include "paramform.h"
#include "run_context.h"
#include "runctl.h"
#include "temporary_folder.h"
#include "run_command.h"
#include "win.h"
#include "ymbsh.h"

namespace {

// The runs find the design-time resources the build installed.
const int kInstalledHome = setenv("QUENDAL_HOME", QUENDAL_TEST_HOME, 0);

class RuntimeForm : public ::testing::Test {
protected:
    TemporaryFolder folder{"pform"};
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    defhandle *module = nullptr;

    void SetUp() override
    {
        setenv("TARVEX25_TMP", folder.str().c_str(), 1);
        std::vector<std::string> args = {"brisolt", "report=a"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, int32_t(argv.size()), argv.data(), &rc),
                  1)
            << (rc ? joined() : std::string());
        tk = static_cast<ut_context *>(rc->store_context);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(tk, nullptr), 0);
        ASSERT_EQ(uiwsst(tk, nullptr), 0);
        rem_startup start{};
        ASSERT_EQ(remsu(tk, &start), 0);
        module = defmod_new(rc, "FORM", 1);
        ASSERT_NE(module, nullptr);
        rc->current_module = module;
        auto *f = form();
        f->form_wid = 8192 * 6;
        f->form_hgt = 8192 * 4;
        f->page_tot = 1;
    }
    void TearDown() override
    {
        rc->current_module = nullptr;
        run_param_free_lists(rc);
        defmod_free(rc, module);
        while (rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
            rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, 0)));
            calpdelete(rc->ca, rc->message_list, 0);
        }
        remsd(tk);
        EXPECT_EQ(uiwssh(tk), 0);
        EXPECT_EQ(uiapsh(tk), 0);
        run_cleanup(rc, nullptr, 0);
    }
    defobj_param_form *form()
    {
        auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
        defhandle *f = m->param_form;
        defmem_unlock(rc, module);
        auto *p = static_cast<defobj_param_form *>(defmem_lock(rc, f));
        defmem_unlock(rc, f);
        return p;
    }
    defhandle *user_parameter(const char *name, uint8_t type, uint32_t width)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, DEFK_COLUMN, &h);
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
        c->source = 3;
        c->h.name = defmem_strdup(rc, name);
        c->data_type = type;
        c->width = width;
        defmem_unlock(rc, h);
        return h;
    }
    uint32_t id_of(defhandle *h)
    {
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        const uint32_t id = o->item_id;
        defmem_unlock(rc, h);
        return id;
    }
    // A field of the form at (x, y) bound to the parameter of that id.
    void field(uint32_t source, int32_t x, int32_t y)
    {
        defhandle *h = nullptr;
        defobj_create(rc, module, DEFK_FIELD, &h);
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, h));
        o->x = x;
        o->y = y;
        o->wd = 16384;
        o->ht = 2165;
        defobj_stored_int_set(rc, o, "SOURCE_ID", source);
        defmem_unlock(rc, h);
        calpinsert(rc->ca, form()->lists[DEFFORM_FIELDS], -2, reinterpret_cast<uintptr_t>(h));
        calpinsert(rc->ca, form()->lists[DEFFORM_ALL], -2, reinterpret_cast<uintptr_t>(h));
    }
    pform_entry *entry_of(pform_record *f, uint32_t source)
    {
        for (int32_t i = 0; i < f->field_count; ++i)
            if (f->fields[i].parameter_id == source)
                return &f->fields[i];
        return nullptr;
    }
    std::string param(const char *name)
    {
        const char *v = run_param_get(rc, module, name);
        return v ? v : "<none>";
    }
    std::string joined()
    {
        std::string all;
        for (int32_t i = 0; rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
            all += reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)) + std::string("\n");
        return all;
    }
};

}  // namespace

TEST_F(RuntimeForm, RunButtonStoresValuesAndStopsAtTheFirstBadOne)
{
    defhandle *number = user_parameter("P_NUMBER", 1, 6);
    defhandle *name = user_parameter("P_NAME", 0, 20);
    defhandle *later = user_parameter("P_LATER", 1, 6);
    // Tab order is by y then x, whatever order the layout lists them in.
    field(id_of(later), 2000, 9000);
    field(id_of(number), 2000, 1000);
    field(id_of(name), 2000, 4000);
    run_param_build_list(rc, module);
    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr) << joined();
    ASSERT_EQ(f->field_count, 3);
    EXPECT_EQ(f->fields[0].parameter, number);
    EXPECT_EQ(f->fields[2].parameter, later);
    EXPECT_EQ(f->fields[0].item_kind, 1);

    item_field_set_text(rc, entry_of(f, id_of(number))->item, "12x");
    item_field_set_text(rc, entry_of(f, id_of(name))->item, "Smith");
    item_field_set_text(rc, entry_of(f, id_of(later))->item, "7");
    EXPECT_EQ(pform_accept(f), 0);
    EXPECT_NE(joined().find("546"), std::string::npos) << joined();
    EXPECT_NE(param("P_NAME"), "Smith");  // the stop came before it
    EXPECT_EQ(f->accepted, 0);

    item_field_set_text(rc, entry_of(f, id_of(number))->item, "12");
    EXPECT_EQ(pform_accept(f), 1);
    EXPECT_EQ(param("P_NUMBER"), "12");
    EXPECT_EQ(param("P_NAME"), "Smith");
    EXPECT_EQ(param("P_LATER"), "7");
    EXPECT_EQ(f->accepted, 1);
    pform_close(rc, f);
}

// A form whose two fields show one parameter is not shown: the check's message says which.
TEST_F(RuntimeForm, TwoFieldsOfOneParameterKeepTheFormFromOpening)
{
    defhandle *number = user_parameter("P_NUMBER", 1, 6);
    field(id_of(number), 2000, 1000);
    field(id_of(number), 2000, 4000);
    run_param_build_list(rc, module);
    EXPECT_EQ(pform_run(rc, 0), nullptr);
    EXPECT_NE(joined().find("0772"), std::string::npos) << joined();
}

TEST_F(RuntimeForm, ChoosingPrinterNamesThePrinterInDesname)
{
    field(99, 2000, 1000);  // DESTYPE
    field(98, 2000, 4000);  // DESNAME
    run_param_build_list(rc, module);
    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr) << joined();
    pform_entry *destype = entry_of(f, 99);
    pform_entry *desname = entry_of(f, 98);
    ASSERT_NE(destype, nullptr);
    ASSERT_NE(desname, nullptr);
    EXPECT_EQ(destype->item_kind, 0);  // a fixed choice list
    item_field_set_text(rc, desname->item, "out.pdf");
    item_poplist_set_index(rc, destype->item, 1);  // file
    pform_destype_changed(f);
    auto text = [&] {
        char *t = pform_field_get_text(rc, desname->item);
        std::string s = t ? t : "";
        fe_free_string(rc, &t);
        return s;
    };
    EXPECT_EQ(text(), "out.pdf");
    item_poplist_set_index(rc, destype->item, 2);  // printer
    pform_destype_changed(f);
    ASSERT_NE(f->printer, nullptr);
    EXPECT_EQ(text(), uiprzDeviceName(f->printer));
    EXPECT_FALSE(text().empty());
    EXPECT_EQ(pform_accept(f), 1);
    // Message texts share one buffer: each is copied before the next is read.
    const std::string destype_name = msg_text(rc, 10200), printer = msg_text(rc, 22053);
    const std::string desname_name = msg_text(rc, 10201);
    EXPECT_EQ(param(destype_name.c_str()), printer);
    EXPECT_EQ(param(desname_name.c_str()), text());
    // A printer chosen in the printer set-up is named there while the printer is chosen,
    // and nowhere else.
    pform_take_printer(f, "second printer");
    EXPECT_EQ(text(), "second printer");
    item_poplist_set_index(rc, destype->item, 1);
    item_field_set_text(rc, desname->item, "out.pdf");
    pform_take_printer(f, "third printer");
    EXPECT_EQ(text(), "out.pdf");
    pform_close(rc, f);
}

TEST_F(RuntimeForm, OutputOffTheScreenHasThePrinterReadyWhenTheFormOpens)
{
    field(99, 2000, 1000);
    run_param_build_list(rc, module);
    const std::string destype_name = msg_text(rc, 10200), file = msg_text(rc, 22052);
    for (const std::string &destype : {std::string(msg_text(rc, 22051)), file}) {
        run_param_set(rc, module, destype_name.c_str(), destype.c_str());
        pform_record *f = pform_run(rc, 0);
        ASSERT_NE(f, nullptr) << joined();
        EXPECT_EQ(f->printer != nullptr, destype == file) << destype;
        pform_close(rc, f);
    }
}

TEST_F(RuntimeForm, StaticListShowsItsValuesAndStoresTheChosenOne)
{
    defhandle *dept = user_parameter("P_DEPT", 0, 10);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, dept));
    c->para_type = 1;
    c->values = calpcreate(rc->ca, 0, nullptr);
    for (const char *v : {"10", "20", "30"})
        calpinsert(rc->ca, c->values, -2, reinterpret_cast<uintptr_t>(defmem_strdup(rc, v)));
    defmem_unlock(rc, dept);
    field(id_of(dept), 2000, 1000);
    run_param_build_list(rc, module);
    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr) << joined();
    EXPECT_EQ(f->fields[0].item_kind, 2);  // values outside the list are not allowed
    item_poplist_set_index(rc, f->fields[0].item, 2);
    EXPECT_EQ(pform_accept(f), 1) << joined();
    EXPECT_EQ(param("P_DEPT"), "30");
    pform_close(rc, f);
}

TEST_F(RuntimeForm, GeneratedFormGoesWithItsWindowAndLeavesTheReportAsItWas)
{
    user_parameter("P_ONE", 0, 10);
    user_parameter("P_TWO", 1, 4);
    run_param_build_list(rc, module);
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    m->h.flags = 0;
    const uint8_t state = m->h.state;
    defmem_unlock(rc, module);
    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr) << joined();
    EXPECT_EQ(f->generated, 1);
    // Every parameter of the report, system ones included, has a field.
    EXPECT_GE(f->field_count, 2);
    EXPECT_GT(calpnitems(rc->ca, form()->lists[DEFFORM_ALL]), 0);
    // Both paging buttons are off on a one-page form.
    if (f->page_count == 1) {
        ui_view_attrs a{};
        a.mask = 0x1000;
        ASSERT_EQ(uivwg(tk, f->buttons[0], &a), 0);
        EXPECT_EQ(a.enabled, 0);
        ASSERT_EQ(uivwg(tk, f->buttons[1], &a), 0);
        EXPECT_EQ(a.enabled, 0);
    }
    pform_close(rc, f);
    EXPECT_EQ(calpnitems(rc->ca, form()->lists[DEFFORM_ALL]), 0);
    EXPECT_EQ(calpnitems(rc->ca, form()->lists[DEFFORM_FIELDS]), 0);
    EXPECT_EQ(form()->page_tot, 1);
    m = static_cast<defobj_module *>(defmem_lock(rc, module));
    EXPECT_EQ(m->h.flags, 0);
    EXPECT_EQ(m->h.state, state);
    defmem_unlock(rc, module);
}

// What a closed form ends: the interactive run, which closes the form.
pform_record *g_open_form = nullptr;
int g_finished = 0;
void finish_run(run_context *rc)
{
    ++g_finished;
    pform_close(rc, g_open_form);
}

// In the shell the form is a window of the current document, hung on it while open; closing
// the document closes the form as a cancel does, ending the non-modal form's run.
TEST_F(RuntimeForm, InTheShellTheFormIsTheDocumentsWindowAndClosesWithIt)
{
    user_parameter("P_ONE", 0, 10);
    run_param_build_list(rc, module);
    ASSERT_NE(shell_record_create(rc), nullptr);
    shell_document_record *doc = shell_document_create(rc, module, "demo");
    ASSERT_NE(doc, nullptr);
    shell_set_current_document(rc, doc);
    g_finished = 0;
    pform_record *f = g_open_form = pform_run(rc, 0);
    ASSERT_NE(f, nullptr) << joined();
    f->finish = finish_run;
    EXPECT_EQ(shell_find_window_by_number(rc, 103), f->window);
    EXPECT_EQ(doc->parameter_form, f);
    shell_document_close(rc, doc);
    EXPECT_EQ(g_finished, 1);
    EXPECT_EQ(shell_find_window_by_number(rc, 103), nullptr);
    shell_set_current_document(rc, nullptr);
    shell_record_destroy(rc);
}

TEST_F(RuntimeForm, ComboFedByAQueryShowsItsDisplayColumnAndStoresTheValueColumn)
{
    const std::string db = folder.file("lov.db");
    int status = -1;
    run_command("sqlite3 " + db + " \"create table dept (deptno number, dname varchar(14));"
                                  " insert into dept values (10, 'ACCOUNTING'); insert into dept values (20, 'RESEARCH');"
                                  " insert into dept values (30, 'SALES');\"",
                &status);
    ASSERT_EQ(status, 0);
    const std::string user = "scott/tiger@" + db;
    ASSERT_EQ(fe_logon(rc, user.c_str()), 1) << joined();
    const char *query = "select deptno, dname from dept order by deptno";
    defhandle *dept = user_parameter("P_DEPT", 1, 4);
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, dept));
    c->para_type = 3;
    c->plov_rtype = 1;  // values outside the list are allowed: a combo box
    // The query is a kept text column of the parameter's row: name, 't', text, then the end.
    std::string kept = std::string("PLOV_SELECT") + '\0' + 't' + query + '\0' + '\0';
    c->h.stored_columns = defmem_alloc(rc, kept.size());
    std::memcpy(defmem_lock(rc, c->h.stored_columns), kept.data(), kept.size());
    defmem_unlock(rc, c->h.stored_columns);
    defmem_unlock(rc, dept);
    field(id_of(dept), 2000, 1000);
    run_param_build_list(rc, module);
    pform_record *f = pform_run(rc, 0);
    ASSERT_NE(f, nullptr) << joined();
    pform_entry &e = f->fields[0];
    EXPECT_EQ(e.item_kind, 3);
    EXPECT_EQ(e.lov_kind, 3);
    // What the list shows is the second column, in the order sqlite3 gives the rows.
    char **shown = nullptr;
    int32_t count = 0;
    item_poplist_get_list(rc, e.item, &shown, &count);
    std::string listed;
    for (int32_t i = 0; i < count; ++i) {
        listed += shown[i] + std::string("\n");
        fe_free_string(rc, &shown[i]);
    }
    rmem_free(rc, shown);
    std::string names = run_command("sqlite3 " + db + " 'select dname from dept order by deptno'", &status);
    EXPECT_EQ(listed, names);
    item_poplist_set_index(rc, e.item, 1);
    EXPECT_EQ(pform_accept(f), 1) << joined();
    EXPECT_EQ(param("P_DEPT"), run_command("sqlite3 " + db + " 'select deptno from dept where dname = \"RESEARCH\"'",
                                            &status)
                                    .substr(0, 2));
    pform_close(rc, f);
}
