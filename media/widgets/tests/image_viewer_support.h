// The image viewer's test fixture: a window holding a viewer of ImageMagick's rose, with the
// '+' and '-' keys sent to it as the toolkit sends them.
#pragma once

#include "widget_support.h"

#include "mm_image_viewer.h"

namespace mwtest {

class ImageViewer : public WidgetHost {
protected:
    void SetUp() override
    {
        WidgetHost::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(mmmwst(cx), 0);
        bmp = path("rose.bmp");
        int status = 0;
        imtest::sh("convert rose: BMP3:'" + bmp + "'", &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override
    {
        if (window)
            uiwnd(cx, window);
        pump([] { return false; }, 20);
        if (source)
            uiimsd(cx, source);
        mmmwsd(cx);
        WidgetHost::TearDown();
    }
    // A window of the given content size holding a viewer of the rose at (0, 0), with the
    // scroll bars asked for under MMIV_QUALITY.
    ui_view *viewer(int16_t width, int16_t height, uint32_t more = 0, int32_t bars = 0, int32_t palette = 0)
    {
        ui_window_attrs w{};
        w.mask = 0x10 | 0x20 | 0x200;
        w.x = 30;
        w.y = 30;
        w.width = width;
        w.height = height;
        w.title = ut_tkstring{const_cast<char *>("Viewer"), -1, 0};
        window = uiwnc(cx, &w);
        EXPECT_NE(window, nullptr);
        mmoi_read_request q{};
        q.mask = MMOI_RQ_VALID;
        q.storage.kind = MMRP_FILE;
        q.storage.u.path = mm_toolkit_string{const_cast<char *>(bmp.c_str()), -1, 0};
        source = mmoisc(cx, &q);
        EXPECT_NE(source, nullptr);
        mmiv_attributes a{};
        a.mask = MMIV_SOURCE | more;
        a.source = source;
        a.undo = 1;
        a.quality = bars;
        a.palette = palette;
        ui_view_attrs v{};
        v.mask = 0x4 | 0x10 | 0x40000000;
        v.width = width;
        v.height = height;
        v.event_mask = 0xF;
        ui_view *view = mmivc(cx, uiwnzContentView(window), &v, &a);
        EXPECT_NE(view, nullptr);
        uivwmt(cx, uiwnzContentView(window));
        return view;
    }
    int32_t zoom(ui_view *view)
    {
        mmiv_attributes a{};
        a.mask = MMIV_ZOOM;
        EXPECT_EQ(mmivg(cx, view, &a), 0);
        return a.zoom;
    }
    void key(ui_view *view, char c)
    {
        ui_event e{};
        e.word[0] = UIEV_KEY;
        e.word[1] = reinterpret_cast<uintptr_t>(view);
        e.word[4] = uintptr_t(uint8_t(c));
        uiedvw(cx, view, &e);
    }

    std::string bmp;
    ui_window *window = nullptr;
    ui_image_source *source = nullptr;
};

} // namespace mwtest
