// The data-model editor in the shell, headless: Data Model (306) on a document of the sample
// report opens the editor's window once and paints the diagram into its raster; 306 again hides
// it and a third time shows the same window.
#include <gtest/gtest.h>

#include "../../../ui/shell/tests/shell_fixture.h"
#include "datamodel.h"
#include "definition.h"
#include "definition_store.h"
#include "kolvane.h"
#include "png_pixels.h"
#include "temporary_folder.h"
#include "win.h"
#include "win_dc.h"
#include "ymbmenu.h"

namespace {

void pump(ut_context *tk)
{
    for (int round = 0; round < 20; ++round) {
        win_msg msg{};
        while (win_peek(&msg, 0, 0, 1))
            win_dispatch(&msg);
        for (int list = 0; list < UIEQ_LISTS; ++list)
            while (uiezDispatchFirst(tk, list)) {
            }
    }
}

TEST(DataModelEditor, Command306OpensTheDiagramAndPaintsIt)
{
    run_context *rc = nullptr;
    ut_context *tk = nullptr;
    ASSERT_NO_FATAL_FAILURE(start_shell_run({"brisolt", "batch=no", "paramform=no"}, rc, tk));
    TemporaryFolder folder("dme-editor");
    defhandle *module = defmod_read_text_file(rc, tk, QUENDAL_SAMPLES "/demo.rex", folder.str().c_str());
    ASSERT_NE(module, nullptr);
    rc->current_module = module;
    shell_document_record *document = shell_document_create(rc, module, "demo");
    ASSERT_NE(document, nullptr);
    shell_set_current_document(rc, document);
    rc->ui_shell->editor_opener = dme_editor_opener;

    menu_toggle_editor_window(rc, 306, 0);
    ui_window *window = shell_find_window(rc, 101, nullptr);
    ASSERT_NE(window, nullptr) << ::testing::PrintToString(drain_run_messages(rc));
    EXPECT_EQ(document->editor_state[0], window);
    pump(tk);
    auto *state = static_cast<dme_state *>(document->editor_words[0]);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->objects.size() >= 6, true);

    const std::string png = folder.str() + "/editor.png";
    ASSERT_EQ(win_dc_write_png(win_window_raster(static_cast<win_window *>(ui0mgvh(tk, state->view))), png.c_str()), 0);
    int dark = 0;
    for (const auto &[at, rgb] : read_png(png))
        dark += rgb == 0x000000u;
    EXPECT_GT(dark, 500);

    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(document->editor_state[0], nullptr);
    menu_toggle_editor_window(rc, 306, 0);
    EXPECT_EQ(document->editor_state[0], window);
    EXPECT_EQ(shell_find_window(rc, 101, nullptr), window);

    shell_document_close(rc, document);
    rc->current_module = nullptr;
    defmod_free(rc, module);
    stop_shell_run(rc, tk);
}

}  // namespace
