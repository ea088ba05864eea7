// Trigger code stored in a form module by the generator: compiled by the project's compiler,
// written with the module's bind table, decoded when the form starts and run when the engine
// fires the trigger.
#include <gtest/gtest.h>

#include <string>

#include "forms/form_code_compiler.h"
#include "ict.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iftmnu_menus.h"
#include "im.h"
#include "ip.h"
#include "istat.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"

namespace {

struct StoredCode : ::testing::Test {
    forms_contexts f;
    forms_scratch scratch;
    form_code_compiler compiler;
    form_desc desc;

    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        ASSERT_TRUE(compiler.ready());
        compiler.block = "ORDERS";
        desc.name = "ORDERS";
        form_block_desc block;
        block.name = "ORDERS";
        form_item_desc id, status;
        id.name = "ORDER_ID", id.datatype = ICT_NUMBER, id.width = 6;
        status.name = "STATUS", status.width = 1;
        block.items = {id, status};
        desc.blocks = {block};
    }
    // The runtime ends the language session its forms' code started as it shuts down.
    void TearDown() override { ipfbv_end_form_session(f.engine->language, 1); }
    // Compiles each trigger's source into its kind's trigger of the form's own list.
    void triggers(const std::vector<std::pair<int32_t, std::string>> &sources)
    {
        form_trigger_list_desc list;
        for (const auto &[kind, source] : sources) {
            std::string errors;
            std::vector<unsigned char> image = compiler.compile(source, &errors);
            ASSERT_FALSE(image.empty()) << source << "\n" << errors;
            list.triggers.push_back({kind, 0x02, "", {}, image});
        }
        desc.trigger_lists = {list};
        desc.binds = compiler.binds;
    }
    int32_t run(const std::string &module)
    {
        pifgc e = f.engine;
        e->current_run = nullptr;
        const int32_t status = ifzexe_run_form(e, module.c_str(), 0, 1, nullptr, nullptr);
        e->current_run = &f.run;
        return status;
    }
};

TEST_F(StoredCode, ATriggerWrittenIntoTheModuleRunsWhenTheFormRuns)
{
    triggers({{100, "BEGIN :ORDERS.STATUS := 'O'; :ORDER_ID := 41 + 1;\n"
                    ":GLOBAL.SEEN := :ORDERS.STATUS || '-' || TO_CHAR(:ORDERS.ORDER_ID);\n"
                    "MERROW40.MESSAGE('status ' || :STATUS); END;"}});
    ASSERT_EQ(compiler.binds.size(), 3u) << "a bare item name binds the item of the block the generator names";
    const std::string module = module_writer().form(desc).write(scratch.path("orders.fmx"));
    EXPECT_EQ(run(module), 0) << f.engine->last_message;
    EXPECT_EQ(forms_global(f.engine, "SEEN"), "O-42") << "items were assigned and read back through the stored binds";
    EXPECT_EQ(std::string(f.engine->last_message), "status O");
}

TEST_F(StoredCode, TheOutcomeOfStoredCodeIsTheTriggersOutcome)
{
    // The first trigger fails the form's start; its message is the number's own text.
    triggers({{100, "DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT (e, -123);\n"
                    "BEGIN :GLOBAL.RAN := 'yes'; RAISE e; END;"}});
    const std::string module = module_writer().form(desc).write(scratch.path("fails.fmx"));
    run(module);
    EXPECT_EQ(forms_global(f.engine, "RAN"), "yes");
    EXPECT_NE(std::string(f.engine->last_message).find("ZQN-00123"), std::string::npos) << f.engine->last_message;
}

TEST_F(StoredCode, TheFormsOwnProgramUnitsAreDecodedIntoItsNamespace)
{
    std::string errors;
    std::vector<unsigned char> unit =
        compiler.compile("PROCEDURE MARK(s VARCHAR2) IS BEGIN :ORDERS.STATUS := s; :GLOBAL.MARKED := s; END;", &errors);
    ASSERT_FALSE(unit.empty()) << errors;
    desc.units = {{"MARK", unit}};
    triggers({{100, "BEGIN MARK('C'); :GLOBAL.AFTER := :ORDERS.STATUS; END;"}});
    const std::string module = module_writer().form(desc).write(scratch.path("units.fmx"));
    EXPECT_EQ(run(module), 0) << f.engine->last_message;
    EXPECT_EQ(forms_global(f.engine, "MARKED"), "C");
    EXPECT_EQ(forms_global(f.engine, "AFTER"), "C");
}

// A form run with statistics: while collection is on, each call of a trigger or of one of the
// form's program units is a point event of the form's class, 22 for the trigger and 21 for the
// unit, named after what was called; with collection off the calls leave no event.
TEST_F(StoredCode, CallsOfTriggersAndUnitsAreStatisticsEventsWhileCollectionIsOn)
{
    std::string errors;
    std::vector<unsigned char> unit =
        compiler.compile("PROCEDURE MARK(s VARCHAR2) IS BEGIN :GLOBAL.MARKED := s; END;", &errors);
    ASSERT_FALSE(unit.empty()) << errors;
    desc.units = {{"MARK", unit}};
    triggers({{100, "BEGIN MARK('C'); MARK('D'); END;"}});
    const std::string module = module_writer().form(desc).write(scratch.path("calls.fmx"));
    setenv("TMP", scratch.path("").c_str(), 1);
    const istat_caller caller{nullptr, [](void *, size_t size) { return std::calloc(1, size); },
                              [](void *, void *block) { std::free(block); }, 0};
    pifgc e = f.engine;
    struct event {
        int32_t position;
        std::string name;
    };
    const auto events = [](const istat_context *s) {
        std::vector<event> out;
        for (size_t i = 0; i < s->buffered; ++i) {
            const unsigned char *r = s->buffer + i * ISTAT_RECORD;
            if (r[0] != 3) continue;
            const int32_t position = int32_t(r[44] | r[45] << 8 | r[46] << 16 | uint32_t(r[47]) << 24);
            out.push_back({position, std::string(reinterpret_cast<const char *>(r + 8))});
        }
        return out;
    };
    for (const int32_t collecting : {1, 0}) {
        e->ifgc_flg |= IFGC_STATISTICS;
        e->statistics = istat_create(&caller);
        ASSERT_NE(e->statistics, nullptr);
        int32_t entry = 0;
        ASSERT_TRUE(istat_declare_entry(e->statistics, ISTAT_OBJECT, "ORDERS", nullptr, nullptr, 0, 0, &entry));
        e->collecting = collecting;
        EXPECT_EQ(run(module), 0) << f.engine->last_message;
        EXPECT_EQ(forms_global(f.engine, "MARKED"), "D");
        const std::vector<event> seen = events(e->statistics);
        if (collecting) {
            ASSERT_EQ(seen.size(), 3u);
            EXPECT_EQ(seen[0].position, 22) << "the trigger the engine fired";
            EXPECT_EQ(seen[1].position, 21);
            EXPECT_EQ(seen[1].name, "MARK");
            EXPECT_EQ(seen[2].position, 21);
            EXPECT_EQ(seen[2].name, "MARK");
        } else {
            EXPECT_TRUE(seen.empty());
        }
        istat_close(e->statistics);
        e->statistics = nullptr;
        e->collecting = 0;
        ipfbv_end_form_session(f.engine->language, 1);
    }
    e->ifgc_flg &= ~IFGC_STATISTICS;
}

// The same subprogram in the form's own units and in a library the module attaches: the
// form's is the one its code calls.
TEST_F(StoredCode, AFormsOwnUnitComesBeforeTheSameUnitOfALibrary)
{
    ASSERT_TRUE(compiler.write_library(scratch.path("marks.qrl"), "MARKS",
                                       "PROCEDURE MARK(s VARCHAR2) IS BEGIN :GLOBAL.MARKED := 'library'; END;"));
    std::string errors;
    std::vector<unsigned char> unit =
        compiler.compile("PROCEDURE MARK(s VARCHAR2) IS BEGIN :GLOBAL.MARKED := 'form ' || s; END;", &errors);
    ASSERT_FALSE(unit.empty()) << errors;
    desc.units = {{"MARK", unit}};
    desc.libraries = {{scratch.path("marks"), "MARKS"}};
    triggers({{100, "BEGIN MARK('C'); END;"}});
    const std::string module = module_writer().form(desc).write(scratch.path("units.fmx"));
    EXPECT_EQ(run(module), 0) << f.engine->last_message;
    EXPECT_EQ(forms_global(f.engine, "MARKED"), "form C");
}

// A subprogram only the attached library holds: the form's code calls it there.
TEST_F(StoredCode, CodeCallsASubprogramOfAnAttachedLibrary)
{
    ASSERT_TRUE(compiler.write_library(scratch.path("stamps.qrl"), "STAMPS",
                                       "PROCEDURE STAMP(s VARCHAR2) IS BEGIN :GLOBAL.STAMPED := 'library ' || s; END;"));
    // The builder knows the library's specification when it compiles the trigger; the module
    // holds no unit of that name.
    std::string errors;
    ASSERT_FALSE(compiler.compile("PROCEDURE STAMP(s VARCHAR2) IS BEGIN NULL; END;", &errors).empty()) << errors;
    desc.libraries = {{scratch.path("stamps"), "STAMPS"}};
    triggers({{100, "BEGIN STAMP('C'); END;"}});
    const std::string module = module_writer().form(desc).write(scratch.path("stamps.fmx"));
    EXPECT_EQ(run(module), 0) << f.engine->last_message;
    EXPECT_EQ(forms_global(f.engine, "STAMPED"), "library C");
}

// A menu module's startup code runs once asked for, in the menu's session, and the form's
// session is current again afterwards; code that ends with an exception says so on the menu's
// message line; without startup code, or when not asked to run it, nothing runs.
TEST_F(StoredCode, AMenuModulesStartupCodeRunsInTheMenusSession)
{
    // A menu context an earlier run left current stays the previous one.
    pimgc menu = imad_create_context(imad_current_context(), f.common, 0);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> said;
    menu->host.data = &said;
    menu->host.message = [](void *data, const char *text) { static_cast<std::vector<std::string> *>(data)->push_back(text); };
    imin module{};
    menu->imgc_mdi = &module;
    auto *language = static_cast<ipgch>(f.engine->language);
    language->form = f.engine;
    language->menu = menu;
    std::string errors;
    module.startup_image = compiler.compile("BEGIN MERROW40.MESSAGE('menu started ' || TO_CHAR(6 * 7)); END;", &errors);
    ASSERT_FALSE(module.startup_image.empty()) << errors;
    f.engine->last_message[0] = '\0';
    EXPECT_EQ(ipfbv_exec_menu_item(language, &module, 0), 0);
    EXPECT_EQ(std::string(f.engine->last_message), "") << "not asked to run the code";
    EXPECT_EQ(ipfbv_exec_menu_item(language, &module, 1), 0);
    EXPECT_EQ(std::string(f.engine->last_message), "menu started 42");
    EXPECT_FALSE(language->flags & IPGC_MENU_CURRENT) << "the form's session is current again";

    // The engine's menu-start step runs a loaded module's startup code once.
    imin loaded{};
    loaded.startup_image = module.startup_image;
    menu->imgc_mdi = &loaded;
    auto *engine_menu = f.engine->menu;
    f.engine->menu = menu;
    f.engine->last_message[0] = '\0';
    iftmnu_run_menu_startup(f.engine);
    EXPECT_EQ(std::string(f.engine->last_message), "menu started 42");
    f.engine->last_message[0] = '\0';
    iftmnu_run_menu_startup(f.engine);
    EXPECT_EQ(std::string(f.engine->last_message), "") << "a second menu start of the same loading runs nothing";
    f.engine->menu = engine_menu;

    imin failing{};
    failing.startup_image =
        compiler.compile("DECLARE e EXCEPTION; PRAGMA EXCEPTION_INIT (e, -123);\nBEGIN RAISE e; END;", &errors);
    ASSERT_FALSE(failing.startup_image.empty()) << errors;
    menu->imgc_mdi = &failing;
    EXPECT_EQ(ipfbv_exec_menu_item(language, &failing, 1), 1);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("ZQN-00123"), std::string::npos) << said.back();
    menu->imgc_mdi = nullptr;
    language->menu = nullptr;
    ipfbv_end_menu_session(language);
    imad_destroy_context(menu, 1);
}

TEST_F(StoredCode, AMissingLibraryFailsTheFormsStart)
{
    desc.libraries = {{scratch.path("absent"), "ABSENT"}};
    triggers({{100, "BEGIN :GLOBAL.RAN := 'yes'; END;"}});
    EXPECT_EQ(run(module_writer().form(desc).write(scratch.path("absent.fmx"))), IPRL_ATTACH_FAILED);
    EXPECT_EQ(forms_global(f.engine, "RAN"), "<none>");
}

TEST_F(StoredCode, ACodeRecordOutsideItsSegmentRefusesTheModule)
{
    triggers({{100, "BEGIN MERROW40.MESSAGE('never'); END;"}});
    module_writer w;
    w.form(desc);
    // Word 6 of the one trigger record names its code record: move it past piece 1's end.
    std::vector<unsigned char> &piece = w.pieces[1];
    bool moved = false;
    for (size_t at = 0; at + 28 <= piece.size() && !moved; at += 4) {
        const uint32_t kind = uint32_t(piece[at + 12]) | uint32_t(piece[at + 13]) << 8;
        const uint32_t flags = piece[at + 16];
        const uint32_t word6 = uint32_t(piece[at + 24]) | uint32_t(piece[at + 25]) << 8 | uint32_t(piece[at + 26]) << 16;
        if (kind == 100 && flags == 0x02 && (word6 & 0xff) == 1) {
            const uint32_t past = module_writer::reference(1, uint32_t(piece.size()));
            for (int i = 0; i < 4; ++i) piece[at + 24 + i] = uint8_t(past >> (8 * i));
            moved = true;
        }
    }
    ASSERT_TRUE(moved);
    EXPECT_EQ(run(w.write(scratch.path("broken.fmx"))), SIF_WRONG_FILE);
    EXPECT_EQ(forms_global(f.engine, "RAN"), "<none>");
}

} // namespace
