// A toolkit with its window system (headless unless a display is named), the resource
// manager and the multimedia base started, as a host of the widget library starts them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../../imagefiles/tests/image_test_support.h"

#include "kolvane.h"
#include "mm_image.h"
#include "mm_video.h"
#include "mm_widgets.h"
#include "rem.h"
#include "rem_ui.h"

namespace mwtest {

class WidgetHost : public ::testing::Test {
protected:
    ut_context *cx = nullptr;
    TemporaryFolder folder{"abrenth-test"};
    std::string dir = folder.path().string();
    // Each window of its own on the screen rather than inside a frame.
    bool single_document = false;

    void SetUp() override
    {
        cx = utcnc();
        ASSERT_NE(cx, nullptr);
        ASSERT_EQ(ssuiapst(0x400000, 0, 1), 0);
        ASSERT_EQ(uiapst(cx, nullptr), 0);
        ui_ws_attrs ws{};
        if (single_document) {
            ws.mask = 0x10;
            ws.single_document = 1;
        }
        ASSERT_EQ(uiwsst(cx, &ws), 0);
        rem_startup start{};
        ASSERT_EQ(remsu(cx, &start), 0);
        ui_image_layer_start layer{};
        ASSERT_EQ(uiimlst(cx, &layer), 0);
        ASSERT_EQ(mmoist(cx, nullptr), 0);
        ASSERT_EQ(mmovst(cx, nullptr), 0);
    }
    void TearDown() override
    {
        mmovsd(cx);
        mmoisd(cx);
        uiimlsh(cx);
        remsd(cx);
        EXPECT_EQ(uiwssh(cx), 0);
        EXPECT_EQ(uiapsh(cx), 0);
        EXPECT_EQ(utcnd(cx), 0);
    }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // A resource file made from the given message list, found by the library's file search.
    void use_messages(const std::string &list)
    {
        const std::string text = path("mmmw.txt");
        FILE *f = std::fopen(text.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(list.c_str(), f);
        std::fclose(f);
        int status = 0;
        imtest::sh(std::string("ASAN_OPTIONS=detect_leaks=0 ") + MMMWRES_BUILD + " '" + text + "' '" + path("mmmw.res") + "'",
                   &status);
        ASSERT_EQ(status, 0);
        saved = std::getenv("mm20") ? std::getenv("mm20") : "";
        setenv("mm20", dir.c_str(), 1);
        restore = true;
    }
    ~WidgetHost() override
    {
        if (restore)
            setenv("mm20", saved.c_str(), 1);
    }

    // Runs the event loop for a while, or until done answers true.
    template <class Done>
    void pump(Done done, int milliseconds = 5000)
    {
        int quit = 0;
        for (int i = 0; i < milliseconds && !done(); ++i) {
            uiwsrnb(cx, &quit);
            usleep(1000);
        }
        uiwsrnb(cx, &quit);
    }

private:
    std::string saved;
    bool restore = false;
};

} // namespace mwtest
