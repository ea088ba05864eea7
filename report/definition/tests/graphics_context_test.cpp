// The graphics context of a run and the drawing surface of a module's palette.
#include <gtest/gtest.h>

#include <cstring>

#include "def_fixture.h"
#include "graphics_context.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

// Keeps the toolkit started for the life of the object. The member is initialised before the
// constructor body runs, so uiapst already has a context to work with.
struct Toolkit {
    ut_context *toolkit = utcnc();
    Toolkit()
    {
        EXPECT_EQ(ssuiapst(0x400000, 0, 1), 0);
        EXPECT_EQ(uiapst(toolkit, nullptr), 0);
    }
    // Goes back in the opposite order: the toolkit is shut down while its context still exists,
    // and then the context is destroyed.
    ~Toolkit()
    {
        EXPECT_EQ(uiapsh(toolkit), 0);
        EXPECT_EQ(utcnd(toolkit), 0);
    }
};

}  // namespace

TEST(GraphicsContext, IsFilledForTheRunAndItsConnection)
{
    DefRun d;
    int connection = 0;
    // Only a non-null address is needed for the run to count as connected, so a local int serves.
    d.rc->database = &connection;
    d.rc->connect_string = "scott/tiger@reports";
    disp_context *context = nullptr;
    ASSERT_EQ(disp_create_for_run(d.rc, &context), 1);
    const graphics_context &g = context->graphics.util;
    EXPECT_EQ(g.user_data, d.rc);
    EXPECT_EQ(g.handle_mode, nullptr);
    EXPECT_EQ(g.handle_to_address, &vgumga);
    EXPECT_EQ(g.address_to_handle, &vgumsa);
    EXPECT_EQ(context->version, 3);
    EXPECT_EQ(context->palette, nullptr);
    ASSERT_NE(context->location, nullptr);
    // The location takes the user from the connect string, in upper case.
    EXPECT_STREQ(context->location->user, "SCOTT");
    EXPECT_EQ(context->location->first_number, -1);
    EXPECT_EQ(context->location->second_number, 0);
    EXPECT_STREQ(context->location->second_text, "");
    EXPECT_EQ(context->location->third_number, -1);
    EXPECT_EQ(context->location->fourth_number, 0);
    EXPECT_EQ(context->location->connected, 1);

    // Memory comes from the run: a request of nothing still gets a block, which frees.
    void *block = nullptr;
    ASSERT_EQ(g.allocate(g.user_data, &block, 0), 0u);
    ASSERT_NE(block, nullptr);
    // The same variable serves as the old block and as the slot for the new one, which may lie
    // elsewhere, so later calls have to use the updated pointer.
    ASSERT_EQ(g.reallocate(g.user_data, &block, block, 64), 0u);
    std::memset(block, 1, 64);
    g.release(g.user_data, block);
    // Releasing null has to be accepted.
    g.release(g.user_data, nullptr);
    disp_free_context(d.rc, context);

    // Without a connection the location names no user and is not connected.
    d.rc->database = nullptr;
    disp_context plain;
    ASSERT_EQ(disp_init_context(d.rc, &plain, nullptr), 1);
    EXPECT_STREQ(plain.location->user, "");
    EXPECT_EQ(plain.location->connected, 0);
    // This context lives on the stack and was only initialised, so just its location is freed;
    // disp_free_context is for the one made by disp_create_for_run.
    rmem_free(d.rc, plain.location);
    d.rc->connect_string = nullptr;
}

TEST(GraphicsContext, SurfaceColourModeFollowsTheRunFlags)
{
    DefRun d;
    // Flag 0x20000 wins over 0x80000: 0xA0000 holds both and gives mode 3, not 2.
    const struct {
        uint32_t flags;
        int32_t mode;
    } cases[] = {{0, 1}, {0x80000, 2}, {0x20000, 3}, {0xA0000, 3}};
    for (const auto &c : cases) {
        d.rc->pending_flags = c.flags;
        EXPECT_EQ(disp_colour_mode(d.rc), c.mode) << std::hex << c.flags;
    }
    d.rc->pending_flags = 0;
}

// A batch run and program type 3 never ask the device; an interactive run takes the class of
// the screen it has.
TEST(GraphicsContext, SurfaceDeviceClassFromTheScreenUnlessBatch)
{
    // Declared before the runs of the loop, so the toolkit outlives each of them.
    Toolkit tk;
    ui_surface_info info{};
    info.mask = UISFI_COLOUR | UISFI_COLOUR_CLASS;
    ASSERT_EQ(uisfg(tk.toolkit, nullptr, &info), 0);
    int32_t depth = uiwsgd(tk.toolkit);
    // The expected class is worked out from the screen the test runs on: depth 1 gives 0, depth 2
    // gives 1, depth 3 gives 3 when colour is 2 and otherwise 2, and any other depth gives 0.
    int32_t screen = depth == 1 ? 0 : depth == 2 ? 1 : depth == 3 ? (info.colour == 2 ? 3 : 2) : 0;

    run_options batch{};
    batch.batch = 1;
    const struct {
        int32_t program_type;
        run_options *options;
        int32_t device_class;
    } cases[] = {{1, nullptr, screen}, {3, nullptr, 0}, {1, &batch, 0}};
    for (const auto &c : cases) {
        DefRun d;
        d.rc->program_type = c.program_type;
        d.rc->options = c.options;
        d.rc->store_context = tk.toolkit;
        disp_context context;
        ASSERT_EQ(disp_init_context(d.rc, &context, nullptr), 1);
        disp_surface *surface = nullptr;
        ASSERT_EQ(disp_create_surface(d.rc, &context, &surface), 1);
        ASSERT_NE(surface->colour_list, nullptr);
        EXPECT_EQ(uicpgs(tk.toolkit, surface->colour_list), 1);
        EXPECT_EQ(surface->device_class, c.device_class) << c.program_type;
        EXPECT_EQ(surface->colour_mode, 1);
        // The surface is released while the run still points at the toolkit; store_context is
        // cleared afterwards because tk owns it.
        EXPECT_EQ(dmpal_release(d.rc, surface), 1);
        rmem_free(d.rc, context.location);
        d.rc->store_context = nullptr;
        d.rc->options = nullptr;
    }
}

TEST(GraphicsContext, SurfaceWithoutAToolkitLeavesTheToolkitErrorPending)
{
    DefRun d;
    disp_context context;
    ASSERT_EQ(disp_init_context(d.rc, &context, nullptr), 1);
    disp_surface *surface = nullptr;
    // No store_context was set, so creation fails, leaves the surface null and records the toolkit
    // error in the run instead of returning it.
    EXPECT_EQ(disp_create_surface(d.rc, &context, &surface), 0);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(d.rc->pending_kind, ERR_KIND_TOOLKIT);
    EXPECT_EQ(d.rc->pending_code, 1u);
    // Both bits of 0x0C have to be set; the comparison ignores the other flags.
    EXPECT_EQ(d.rc->pending_flags & 0x0C, 0x0Cu);
    // Releasing a null surface counts as success, so a caller may release after a failed creation.
    EXPECT_EQ(dmpal_release(d.rc, nullptr), 1);
    rmem_free(d.rc, context.location);
}
