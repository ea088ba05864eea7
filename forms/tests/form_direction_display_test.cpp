// A form's direction set by form code while the form is on the screen: the items of its canvas
// move to their mirrored places, as a screenshot of the window shows.
#include "operator_run.h"

#include "forms/form_code_compiler.h"
#include "forms/module_writer.h"

namespace {

// The x of the leftmost dark pixel of the window's upper band (where the item's frame is), -1
// when there is none.
int item_left(const std::string &window, const std::string &shot)
{
    forms_shell("import -window " + window + " " + shot);
    picture p;
    if (!p.load(shot)) return -1;
    for (int x = 0; x < p.width; ++x)
        for (int y = 0; y < 60 && y < p.height; ++y)
            if (p.dark(x, y)) return x;
    return -1;
}

// Execute_query's key turns the direction of a 400-pixel form over (right to left when it reads
// left to right, and back); its one item stands 10 pixels from the left and is 100 wide.
TEST(FormDirectionOnADisplay, TheItemsMoveToTheirPlacesInTheNewDirection)
{
    ASSERT_EQ(test_display().error, "");
    forms_scratch scratch;
    form_code_compiler compiler;
    ASSERT_TRUE(compiler.ready());
    compiler.block = "CONTROL";
    std::string errors;
    const std::vector<unsigned char> code = compiler.compile(
        "DECLARE f QRO_INTEGER := MERROW40.FIND_FORM('MIRRORED');\nBEGIN\n"
        "IF MERROW40.GET_FORM_PROPERTY(f, MERROW40.DIRECTION) = 'RIGHT_TO_LEFT' THEN\n"
        "  MERROW40.SET_FORM_PROPERTY(f, MERROW40.DIRECTION, MERROW40.LEFT_TO_RIGHT);\n"
        "ELSE\n  MERROW40.SET_FORM_PROPERTY(f, MERROW40.DIRECTION, MERROW40.RIGHT_TO_LEFT);\nEND IF;\nEND;",
        &errors);
    ASSERT_FALSE(code.empty()) << errors;
    form_desc desc;
    desc.name = "MIRRORED";
    desc.windows = {{"ROOT_WINDOW", "Mirrored", 0x800 | 0x2000, 0, 0, 400, 140}};
    desc.canvases = {{"MAIN", 0x2 | 0x4, 400, 140, 1}};
    form_block_desc block;
    block.name = "CONTROL";
    form_item_desc note;
    note.name = "NOTE", note.width = 20, note.canvas = "MAIN", note.x = 10, note.y = 10;
    note.display_width = 100, note.display_height = 22;
    note.flags |= 0x1 | 0x8000;
    block.items = {note};
    desc.blocks = {block};
    const int32_t key_execute_query = 13;
    desc.trigger_lists = {{"", "", {{key_execute_query, 0x02, "", {}, code}}}};
    desc.binds = compiler.binds;
    const std::string module = module_writer().form(desc).write(scratch.path("mirrored.fmx"));
    ASSERT_FALSE(module.empty());
    operator_run run(scratch, "", module, "Mirrored");
    ASSERT_FALSE(run.window.empty());
    const std::string shot = scratch.path("mirrored.png");
    EXPECT_NEAR(item_left(run.window, shot), 10, 2) << shot;
    for (const int left : {290, 10, 290}) {
        ASSERT_TRUE(run.press("F3", "Execute_query"));
        EXPECT_TRUE(wait_until([&] { return std::abs(item_left(run.window, shot) - left) <= 2; }))
            << left << ": " << item_left(run.window, shot);
    }
}

}  // namespace
