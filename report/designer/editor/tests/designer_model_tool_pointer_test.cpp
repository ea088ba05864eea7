// The data model's tools as a person sees them over the diagram: each tool chosen on the palette
// gives the pointer its own shape. The pointer the server shows is read through the fixes
// extension, by the serial number the server gives each cursor.
#include <gtest/gtest.h>

#include <xcb/xfixes.h>

#include <cstdlib>
#include <string>

#include "designer_model_session.h"

namespace {

struct Pointer {
    uint32_t serial = 0;
    int xhot = -1, yhot = -1, width = 0, height = 0;
};

// The cursor the server shows now.
Pointer shown_pointer(xcb_connection_t *server)
{
    Pointer p;
    if (auto *image = xcb_xfixes_get_cursor_image_reply(server, xcb_xfixes_get_cursor_image(server), nullptr)) {
        p = {image->cursor_serial, image->xhot, image->yhot, image->width, image->height};
        std::free(image);
    }
    return p;
}

// A tool chosen on the palette, then the pointer over the middle of the diagram: the cursor the
// server shows there once it is the one `wanted` says (same as or other than `against`).
Pointer pointer_of(const Session &s, xcb_connection_t *server, model_tool tool, const Pointer &against, bool same)
{
    run_command("xdotool " + s.at(model_tool_x(), model_tool_y(tool)) + " click 1");
    s.idle();
    Pointer now;
    wait_until([&] {
        run_command("xdotool " + s.at(400, 300));
        now = shown_pointer(server);
        return now.serial != 0 && (now.serial == against.serial) == same;
    }, 10);
    return now;
}

// The selection's pointer is the one the link tool keeps; the query tool's, the column tools',
// the cross product's and the magnifier's are a crosshair, its hot spot in its middle; the
// selection chosen again gives its pointer back.
TEST(DesignerModelToolPointer, EachToolGivesThePointerOverTheDiagramTheShapeOfItsMode)
{
    ASSERT_EQ(test_display().error, "");
    Session s;
    ASSERT_TRUE(s.open()) << "the data model did not open: " << slurp(s.dir.str() + "/said.txt");
    xcb_connection_t *server = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(server), 0);
    std::free(xcb_xfixes_query_version_reply(server, xcb_xfixes_query_version(server, 4, 0), nullptr));

    const Pointer select = pointer_of(s, server, model_tool::select, {}, false);
    ASSERT_NE(select.serial, 0u);
    const Pointer cross = pointer_of(s, server, model_tool::query, select, false);
    EXPECT_NE(cross.serial, select.serial) << "the query tool left the selection's pointer";
    EXPECT_NEAR(cross.xhot, cross.width / 2, 2);
    EXPECT_NEAR(cross.yhot, cross.height / 2, 2);
    EXPECT_EQ(pointer_of(s, server, model_tool::link, select, true).serial, select.serial)
        << "the link tool's pointer is not the selection's";
    for (const model_tool tool : {model_tool::magnify, model_tool::summary, model_tool::formula,
                                  model_tool::placeholder, model_tool::cross_product})
        EXPECT_EQ(pointer_of(s, server, tool, cross, true).serial, cross.serial)
            << "tool " << static_cast<int>(tool) << " does not show the crosshair";
    EXPECT_EQ(pointer_of(s, server, model_tool::select, select, true).serial, select.serial);
    xcb_disconnect(server);
    EXPECT_EQ(exited_cleanly(s.main, s.pid, s.dir), "");
}

}  // namespace
