// OLE start-up of a run over the object layer's stand-in: the version it accepts, the four
// settings read from an ini file that crudini writes, the state kept and freed, and the
// runner's message for each OLE result code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ca_context.h"
#include "ole.h"
#include "ole_container.h"
#include "run_context.h"
#include "temporary_folder.h"
#include "win.h"

namespace {

struct OleRun {
    run_context *rc = run_context_create(2);
    ~OleRun()
    {
        ole_shutdown(rc);
        run_context_destroy(rc);
        ole_standin_set_build_version(OLE_BUILD_VERSION);
    }
};

int run(const std::string &command)
{
    return std::system(command.c_str());
}

TEST(OleStartup, OnlyVersion23Point639AndLaterMinorsStart)
{
    struct Case {
        uint32_t version;
        bool starts;
    } cases[] = {{(23u << 16) | 639, true}, {(23u << 16) | 700, true}, {(23u << 16) | 638, false},
                 {(24u << 16) | 639, false}, {(22u << 16) | 900, false}};
    for (const Case &c : cases) {
        OleRun r;
        ole_standin_set_build_version(c.version);
        const int32_t before = ole_standin_initialised();
        ole_start(r.rc);
        EXPECT_EQ(r.rc->ole != nullptr, c.starts) << std::hex << c.version;
        // A refused start is shown and then forgotten: nothing is left pending for the run.
        EXPECT_EQ(r.rc->pending_flags & ERR_PENDING_SET, 0) << std::hex << c.version;
        EXPECT_EQ(ole_standin_initialised(), before + (c.starts ? 1 : 0));
        EXPECT_EQ(ole_shutdown(r.rc), 0u);
        EXPECT_EQ(r.rc->ole, nullptr);
        EXPECT_EQ(ole_standin_initialised(), before);
    }
}

TEST(OleStartup, TheSettingsComeFromTheMakersIniFile)
{
    TemporaryFolder folder{"ole"};
    const std::string win = folder.str() + "/win.ini", maker = folder.str() + "/maker.ini";
    ASSERT_EQ(run("crudini --set '" + win + "' Quendal ZQN_CONFIG '" + maker + "'"), 0);
    ASSERT_EQ(run("crudini --set '" + maker + "' OTHER OleCreateObjPoolInMemory 1"), 0);
    setenv("QUENDAL_WIN_INI", win.c_str(), 1);
    {
        // Without the section every setting is 0.
        OleRun r;
        ole_start(r.rc);
        ASSERT_NE(r.rc->ole, nullptr);
        EXPECT_EQ(r.rc->ole->create_pool_always, 0);
        EXPECT_EQ(r.rc->ole->pool_in_memory, 0);
        EXPECT_EQ(r.rc->ole->do_not_update_links, 0);
        EXPECT_EQ(r.rc->ole->update_links_prompt, 0);
    }
    ASSERT_EQ(run("crudini --set '" + maker + "' TARVEX25 OleCreateObjPoolInMemory 1"), 0);
    ASSERT_EQ(run("crudini --set '" + maker + "' TARVEX25 OleUpdateLinksPrompt 7"), 0);
    {
        OleRun r;
        ole_start(r.rc);
        ASSERT_NE(r.rc->ole, nullptr);
        EXPECT_EQ(r.rc->ole->create_pool_always, 0);
        EXPECT_EQ(r.rc->ole->pool_in_memory, 1);
        EXPECT_EQ(r.rc->ole->do_not_update_links, 0);
        EXPECT_EQ(r.rc->ole->update_links_prompt, 7);
    }
    // An empty ZQN_CONFIG names no file: all four are 0.
    ASSERT_EQ(run("crudini --set '" + win + "' Quendal ZQN_CONFIG ''"), 0);
    EXPECT_EQ(ole_read_setting("OleUpdateLinksPrompt"), 0);
    unsetenv("QUENDAL_WIN_INI");
}

// The four settings come from one reading of the section, however long it is: a key is found
// whole (not as the start of a longer one) and without regard to case.
TEST(OleStartup, EachSettingIsFoundInALongSection)
{
    TemporaryFolder folder{"ole"};
    const std::string win = folder.str() + "/win.ini", maker = folder.str() + "/maker.ini";
    {
        std::ofstream out(win);
        out << "[Quendal]\nZQN_CONFIG=" << maker << "\n";
    }
    {
        std::ofstream out(maker);
        out << "[TARVEX25]\nOleUpdateLinksPromptLater=9\n";
        for (int i = 0; i < 400; ++i)
            out << "Filler" << i << "=" << std::string(20, 'x') << "\n";
        out << "oledonotupdatelinks = 4\nOleUpdateLinksPrompt=3\nOleCreateObjPoolAlways=12 apples\n[OTHER]\n"
               "OleCreateObjPoolInMemory=5\n";
    }
    setenv("QUENDAL_WIN_INI", win.c_str(), 1);
    OleRun r;
    ole_start(r.rc);
    ASSERT_NE(r.rc->ole, nullptr);
    EXPECT_EQ(r.rc->ole->create_pool_always, 12);
    EXPECT_EQ(r.rc->ole->pool_in_memory, 0);
    EXPECT_EQ(r.rc->ole->do_not_update_links, 4);
    EXPECT_EQ(r.rc->ole->update_links_prompt, 3);
    EXPECT_EQ(ole_read_setting("OleUpdateLinksPromptLater"), 9);
    unsetenv("QUENDAL_WIN_INI");
}

TEST(OleStartup, ResultCodesSayTheirMessageThenTheContext)
{
    struct Case {
        uint32_t code;
        int32_t message;  // 0: success, nothing pushed
    } cases[] = {
        {0x00000000, 0},    {0x00000001, 0},    {0x00040181, 4042}, {0x80040011, 4020}, {0x8004000E, 4022},
        {0x80030008, 4023}, {0x8007000E, 4023}, {0x80030106, 4024}, {0x8003001E, 4025}, {0x8003001D, 4026},
        {0x80030004, 4027}, {0x80030070, 4028}, {0x80040007, 4029}, {0x80040064, 4030}, {0x8004006B, 4030},
        {0x800401F5, 4031}, {0x800401F7, 4031}, {0x800401F8, 4031}, {0x800401F9, 4031}, {0x800401FA, 4031},
        {0x80040008, 4032}, {0x80040009, 4032}, {0x8004000A, 4032}, {0x800401E1, 4032}, {0x800401E3, 4032},
        {0x800401E8, 4032}, {0x800401E9, 4032}, {0x800401E0, 4033}, {0x80030002, 4034}, {0x80030003, 4034},
        {0x800300FC, 4034}, {0x800401EA, 4034}, {0x80030020, 4035}, {0x80030005, 4036}, {0x80070005, 4036},
        {0x80030013, 4037}, {0x80030019, 4038}, {0x80030050, 4038}, {0x80030103, 4038}, {0x800300FB, 4040},
        {0x80030104, 4040}, {0x80030105, 4040}, {0x8004000B, 4041}, {0x80040180, 4041}, {0x80030100, 4042},
        {0x800401F6, 4042}, {0x80040181, 4043}, {0x80040150, 4044}, {0x80040151, 4044}, {0x80040152, 4045},
        {0x80040153, 4045}, {0x80040154, 4045}, {0x80040155, 4045}, {0x800401FB, 4045}, {0x800401FC, 4045},
        {0x80004005, 4039}, {0x8000FFFF, 4039}, {0x00000002, 0},
    };
    OleRun r;
    for (const Case &c : cases) {
        caxerclear(r.rc->ca);
        EXPECT_EQ(ole_map_hresult(r.rc, int32_t(c.code), 4008), c.message ? 4008 : 0) << std::hex << c.code;
        ASSERT_EQ(caxernerrors(r.rc->ca), c.message ? 2 : 0) << std::hex << c.code;
        if (c.message) {
            EXPECT_EQ(caxerget(r.rc->ca, 0)->code, uint32_t(c.message)) << std::hex << c.code;
            EXPECT_EQ(caxerget(r.rc->ca, 1)->code, 4008u) << std::hex << c.code;
        }
    }
}

intptr_t quiet(win_window *, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

// The container window: registered once (a second registration keeps the first window and
// its one frame object), refused without OLE or for a window that is gone.
TEST(OleStartup, TheContainerWindowRegistersOnce)
{
    win_register_class("ole-test", quiet);
    win_window *first = win_create("ole-test", "", 0, 0, 0, 50, 50, nullptr);
    win_window *second = win_create("ole-test", "", 0, 0, 0, 50, 50, nullptr);
    ASSERT_NE(first, nullptr);
    OleRun r;
    EXPECT_EQ(ole_register_window(r.rc, first), 4002);  // OLE not started
    ole_start(r.rc);
    ASSERT_NE(r.rc->ole, nullptr);
    // No window given and no toolkit whose root window could stand in.
    EXPECT_EQ(ole_register_window(r.rc, nullptr), 4002);
    EXPECT_EQ(ole_frame_references(r.rc), 0);
    EXPECT_EQ(ole_register_window(r.rc, first), 0);
    EXPECT_EQ(ole_register_window(r.rc, second), 0);
    EXPECT_EQ(r.rc->ole->container_window, first);
    EXPECT_EQ(ole_frame_references(r.rc), 1);
    EXPECT_EQ(ole_unregister_window(r.rc), 0);
    EXPECT_EQ(r.rc->ole->container_window, nullptr);
    EXPECT_EQ(ole_frame_references(r.rc), 0);
    win_destroy(second);
    EXPECT_EQ(ole_register_window(r.rc, second), 4002);
    EXPECT_EQ(ole_frame_references(r.rc), 0);
    win_destroy(first);
    // Without a toolkit there is no surface: no window and no device context.
    void *window = first, *dc = first;
    shell_get_view_surface(nullptr, &window, &dc);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(dc, nullptr);
}

}  // namespace
