// The OLE container library is bound only when the host program has loaded it; the hooks
// forward to the entries it has and give their fixed answers for the ones it lacks.
#include <dlfcn.h>

#include <cstring>

#include "rem_fixture.h"
#include "rem_internal.h"
#include "win_module.h"

namespace {

using AddonHookTest = RemTest;

TEST_F(AddonHookTest, OleLibraryOnlyWhenTheHostLoadedIt)
{
    // Not loaded by the host: nothing is bound, and the hooks answer as without the library.
    EXPECT_EQ(rem_ole_bind(ctx), 0u);
    EXPECT_EQ(rem_ole_view_class(ctx, 0), nullptr);
    EXPECT_EQ(rem_ole_get(ctx, nullptr, nullptr, 0), 1);

    void *host = dlopen(QUORVEL_OLE_STAND_IN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    uintptr_t library = rem_ole_bind(ctx);
    ASSERT_NE(library, 0u);
    EXPECT_EQ(rem_ole_bind(ctx), library);
    auto *view_class = static_cast<const char *const *>(rem_ole_view_class(ctx, library));
    ASSERT_NE(view_class, nullptr);
    EXPECT_STREQ(*view_class, "OleContainer");
    int marker = 0;
    EXPECT_EQ(rem_ole_create(ctx, &marker, nullptr, nullptr, library), &marker);
    // Entries the library lacks.
    int record = 7;
    EXPECT_EQ(rem_ole_get(ctx, nullptr, &record, library), 1);
    void *properties = &record;
    EXPECT_EQ(rem_ole_properties_create(ctx, nullptr, &properties, library), 1);
    EXPECT_EQ(rem_ole_properties_get(ctx, nullptr, &record, library), 1);
    rem_ole_free(ctx, &record, library);
    rem_ole_prepare(ctx, &record, library);
    rem_ole_properties_free(ctx, &record, library);
    EXPECT_EQ(record, 7);

    // The resource manager holds a reference of its own until it lets the library go.
    dlclose(host);
    EXPECT_TRUE(win_module_loaded("kestrum.DLL"));
    rem_ole_release(ctx);
    EXPECT_FALSE(win_module_loaded("kestrum"));
    EXPECT_EQ(rem_ole_bind(ctx), 0u);
}

TEST_F(AddonHookTest, LastShutDownReleasesTheLibrary)
{
    void *host = dlopen(QUORVEL_OLE_STAND_IN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    rem_startup s{};
    ASSERT_EQ(remsu(ctx, &s), 0);
    ASSERT_NE(rem_ole_bind(ctx), 0u);
    dlclose(host);
    remsd(ctx);
    EXPECT_TRUE(win_module_loaded("kestrum"));
    remsd(ctx);
    EXPECT_FALSE(win_module_loaded("kestrum"));
    ASSERT_EQ(remsu(ctx, &s), 0);  // for the fixture's own shut-down
}

}  // namespace
