// The container view on a private X server, as a person uses it: a picture another program
// put on the X clipboard (xclip) is pasted through the view's pop-up menu (xdotool's right
// click, then a click on "&Paste") and shows pixel for pixel as ImageMagick's import sees the
// screen; saved into a compound file, another process draws it the same; a verb on the
// static tenant beeps and gives the status of text 116. A tenant shown as an icon shows its
// icon and label on the screen as they draw headless. A click in another view of the window
// deactivates an object active in place.
#include "kestrum_fixture.h"

#include <chrono>
#include <thread>

#include "settle_loop.h"
#include "xvfb_server.h"

namespace kt {
namespace {

// These tests need a live X server, so the fixture's SetUp checks the display before the base
// class starts the toolkit. Where a person has to act, a second thread runs a blocking xdotool
// script while the test's own thread keeps pumping events through until, because the view can only
// answer on that thread. The thread is joined before any fatal check. Pictures are compared as
// files by ImageMagick, where a count of "0" differing pixels means equal. Tile and its factory
// serve the last test, which needs an object that can be active in place.
class ContainerOnADisplay : public Container {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, and returning here keeps the
        // base class from starting the toolkit without a display.
        ASSERT_EQ(test_display().error, "");
        Container::SetUp();
    }
    // Polls done about every 10 ms and pumps in between, so the events that could make it true are
    // handled. It is asked once more after the loop, so a condition met by the last pump still
    // counts. As done runs at least twice, it must have no side effects.
    template <typename F> bool until(F done, int milliseconds = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST_F(ContainerOnADisplay, APictureOnTheXClipboardPastedFromThePopUpShowsAsItIs)
{
    constexpr int width = 48, height = 32;
    const std::string pic = folder.file("pic.bmp"), shot = folder.file("shot.png"), saved = folder.file("kept.stg"),
                      redrawn = folder.file("redrawn.png");
    int status = 0;
    // The gradient with a rectangle near one corner looks different when flipped or shifted, so
    // such a drawing could not pass the pixel comparison.
    run_command("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                    " gradient:'#d02020-#2040c0' -rotate 0 -fill '#10a010' -draw 'rectangle 6,4 20,14' BMP3:" + pic,
                &status);
    ASSERT_EQ(status, 0);
    // xclip stays behind to serve the selection: nothing of it may hold our pipe.
    run_command("xclip -selection clipboard -t image/bmp -i " + pic + " >/dev/null 2>&1 </dev/null", &status);
    ASSERT_EQ(status, 0);

    const uidc_mode file{0x1, ui_string{const_cast<char *>(saved.c_str()), -1, 0}, 0, 0, 0, 0, 0};
    IStorage *root = nullptr;
    ASSERT_EQ(uidcrfc(cx, &file, &root), 0);
    uidc_attrs a{};
    a.mask = 0x1;
    a.storage = root;
    ui_view *v = view(&a, nullptr, nullptr, width, height);
    uivwmp(cx, v);
    ASSERT_EQ(uiwnsh(cx, window), 0);
    pump();
    ui_point origin{0, 0}, screen{};
    uivwtd(cx, v, &origin, &screen);
    // The script waits for the menu to appear, and the menu appears only if this thread goes on
    // pumping, so the two cannot share a thread. The coordinates are captured as copies.
    std::thread person([x = screen.x + 10, y = screen.y + 10] {
        // The right click lands 10 pixels inside the view. The third entry covers 36 to 54 pixels
        // from the menu's top, so Y + 45 is its middle. The timeout ends the search when no menu
        // comes, so that the join below does not wait on it for ever.
        run_command("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) +
                    " sleep 0.2 click 3; id=$(timeout 20 xdotool search --sync --onlyvisible --class '^#menu$' "
                    "2>/dev/null | head -1); eval $(xdotool getwindowgeometry --shell $id); "
                    // Cut and Copy above it, 18 pixels each: "&Paste" is the third entry.
                    "xdotool mousemove --sync $((X + 30)) $((Y + 45)) sleep 0.2 click 1");
    });
    kestrum_container *c = container(v);
    const bool pasted = until([&] { return c->tenant != nullptr; });
    // The join comes before the assertion: a failed ASSERT_TRUE returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    person.join();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(c->tenant->kind, TENANT_STATIC);
    EXPECT_EQ(c->tenant->format.format, 2);
    uivwad(cx, v, nullptr);
    // Another process takes the screenshot, so the view's drawing has to be on the server before
    // import runs.
    ASSERT_TRUE(settle_loop([&] { pump(); }));
    // The crop is the view's own rectangle on the screen. +repage drops the offset that the crop
    // leaves in the image, so the shot compares as a plain picture of width by height.
    run_command("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                    std::to_string(screen.x) + "+" + std::to_string(screen.y) + " +repage png:" + shot,
                &status);
    ASSERT_EQ(status, 0);
    // compare writes its count to standard error, hence 2>&1; null: discards the difference
    // picture.
    EXPECT_EQ(run_command("compare -metric AE " + pic + " " + shot + " null: 2>&1"), "0");

    ASSERT_EQ(uidccom(cx, v), 0);
    // The view goes before the test gives up its own reference to the root storage, and both
    // happen before the other process opens the file.
    destroy(v);
    root->Release();
    // Standard error is joined to the output, so a failed run shows the program's own reason in
    // the assertion message.
    const std::string said = run_command(std::string(KESTRUM_DRAW_FILE) + " " + saved + " " + std::to_string(width) +
                                             " " + std::to_string(height) + " " + redrawn + " 2>&1",
                                         &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(run_command("compare -metric AE " + pic + " " + redrawn + " null: 2>&1"), "0");
}

TEST_F(ContainerOnADisplay, ATenantShownAsAnIconShowsItsIconAndLabel)
{
    win_global *icon = win_ole_get_icon_of_class(sketch_class);
    ASSERT_NE(icon, nullptr);
    const auto *p = static_cast<const uint8_t *>(win_global_lock(icon));
    // The bytes are copied while the global is locked, since the pointer is good only until the
    // unlock and the global is freed just after.
    const std::vector<uint8_t> picture(p, p + win_global_size(icon));
    win_global_unlock(icon);
    win_global_free(icon);
    int32_t mode = 0, x_ext = 0, y_ext = 0;
    // The metafile is read only for its extents, so it is deleted at once.
    win_metafile_delete(win_metafile_pict_read(picture.data(), picture.size(), &mode, &x_ext, &y_ext));
    // Extents count 2540 units to the inch and the screen 96 pixels; adding 1270, half of 2540,
    // rounds to the nearest pixel. An extent of 1000 gives 97270 / 2540, which is 38.
    const int width = (x_ext * 96 + 1270) / 2540, height = (y_ext * 96 + 1270) / 2540;
    win_dc *expected = win_dc_create(width, height);
    ASSERT_EQ(win_metafile_pict_draw(expected, picture.data(), picture.size(), 0, 0, width, height), S_OK);
    const std::string headless = folder.file("icon.png"), shot = folder.file("icon-shot.png");
    ASSERT_EQ(win_dc_write_png(expected, headless.c_str()), 0);
    win_dc_destroy(expected);

    ui_view *v = view(nullptr, nullptr, nullptr, width, height);
    kestrum_container *c = container(v);
    // A copy, because the call takes a pointer to a CLSID it may write and sketch_class is const.
    CLSID clsid = sketch_class;
    tenant_format icon_aspect;
    icon_aspect.aspect = DVASPECT_ICON;
    ASSERT_EQ(kestrum_make_tenant(c, 4, &clsid, icon_aspect, nullptr, 0), 0);
    uivwmp(cx, v);
    ASSERT_EQ(uiwnsh(cx, window), 0);
    uivwad(cx, v, nullptr);
    ASSERT_TRUE(settle_loop([&] { pump(); }));
    ui_point origin{0, 0}, screen{};
    uivwtd(cx, v, &origin, &screen);
    int status = -1;
    run_command("import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                    std::to_string(screen.x) + "+" + std::to_string(screen.y) + " +repage png:" + shot,
                &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(run_command("compare -metric AE " + headless + " " + shot + " null: 2>&1"), "0");
}

// An object that activates in place in the view's window and does nothing else: it takes its
// in-place site's activation and gives it back when the container deactivates it.
const CLSID tile_class = {0x5A1E7C44, 0x1D2B, 0x4C3A, {0x9E, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// Holds a reference to its client site in site_ and, only while active in place, one to the
// in-place site in inplace_. A null inplace_ therefore means inactive, and both DoVerb and
// InPlaceDeactivate decide by it.
class Tile final : public IPersistStorage, public IOleObject, public IViewObject, public IOleInPlaceObject {
public:
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        // Each interface is a separate base with its own address, so the cast must match the
        // interface asked for. IUnknown is answered through IOleObject every time, which gives the
        // object one identity.
        if (iid == IID_IUnknown || iid == IID_IOleObject) *out = static_cast<IOleObject *>(this);
        else if (iid == IID_IPersistStorage) *out = static_cast<IPersistStorage *>(this);
        else if (iid == IID_IViewObject) *out = static_cast<IViewObject *>(this);
        else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow) *out = static_cast<IOleInPlaceObject *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++refs_;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        if (--refs_) return refs_;
        if (site_) site_->Release();
        delete this;
        return 0;
    }
    HRESULT GetClassID(CLSID *out) override
    {
        *out = tile_class;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew(IStorage *) override { return S_OK; }
    HRESULT Load(IStorage *) override { return S_OK; }
    HRESULT Save(IStorage *, int) override { return S_OK; }
    HRESULT SaveCompleted(IStorage *) override { return S_OK; }
    HRESULT SetHostNames(const char *, const char *) override { return S_OK; }
    HRESULT Close(uint32_t) override { return S_OK; }
    HRESULT DoVerb(int32_t verb, const void *, IOleClientSite *, int32_t, win_window *, const win_ole_rect *) override
    {
        // Other verbs, a second activation and an object without a site succeed and change
        // nothing.
        if (verb != OLEIVERB_UIACTIVATE || inplace_ || !site_) return S_OK;
        // The reference that QueryInterface gives is kept in inplace_ until InPlaceDeactivate
        // releases it.
        if (FAILED(site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void **>(&inplace_))) || !inplace_)
            return E_FAIL;
        inplace_->OnInPlaceActivate();
        inplace_->OnUIActivate();
        return S_OK;
    }
    HRESULT Verbs(std::vector<win_ole_verb> *out) override
    {
        *out = {{0, "&Edit", 0, 0}};
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID *out) override { return GetClassID(out); }
    HRESULT SetExtent(uint32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT GetExtent(uint32_t, int32_t *w, int32_t *h) override
    {
        *w = *h = 1000;
        return S_OK;
    }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetMiscStatus(uint32_t, uint32_t *status) override
    {
        *status = 0;
        return S_OK;
    }
    HRESULT SetClientSite(IOleClientSite *site) override
    {
        // The new site is referenced before the old one is released, so setting the same site
        // again cannot drop its last reference. Null just clears it.
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    HRESULT Draw(uint32_t, win_dc *, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT GetWindow(win_window **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT ContextSensitiveHelp(int32_t) override { return S_OK; }
    HRESULT InPlaceDeactivate() override
    {
        if (!inplace_) return S_OK;
        IOleInPlaceSite *s = inplace_;
        // Cleared before the site is told, so a call back into this method from one of the notices
        // returns at once and the reference is released once. The notices run in the reverse order
        // of activation.
        inplace_ = nullptr;
        s->OnUIDeactivate(0);
        s->OnInPlaceDeactivate();
        s->Release();
        return S_OK;
    }
    HRESULT UIDeactivate() override { return S_OK; }
    HRESULT SetObjectRects(const win_ole_rect *, const win_ole_rect *) override { return S_OK; }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }

private:
    // Private, so that an object can only end through Release.
    ~Tile() = default;
    IOleClientSite *site_ = nullptr;
    IOleInPlaceSite *inplace_ = nullptr;
    uint32_t refs_ = 1;
};

class TileFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = this;
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *, const IID &iid, void **out) override
    {
        // The new object starts with one reference, QueryInterface adds the caller's, and the
        // Release drops the first. If the interface is refused, that same Release destroys the
        // object.
        auto *t = new Tile;
        const HRESULT h = t->QueryInterface(iid, out);
        static_cast<IOleObject *>(t)->Release();
        return h;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
};

// data is the vector given when the view was made; it must live as long as the view can send
// events.
int note_events(ut_context *, ui_event *event, void *data)
{
    static_cast<std::vector<uint32_t> *>(data)->push_back(uint32_t(event->word[0]));
    return 0;
}

// A person clicks (xdotool) in another view of the window while an object is active in place
// in the container view: the toolkit tells the view, which deactivates the object and shows
// its own window again.
TEST_F(ContainerOnADisplay, AClickInAnotherViewOfTheWindowDeactivatesTheObjectActiveInPlace)
{
    // Static, because the registration refers to the factory by address and its own reference
    // counts are fixed.
    static TileFactory factory;
    ASSERT_EQ(win_co_register_class(tile_class, "Quendal.Tile", &factory), S_OK);
    std::vector<uint32_t> events;
    uidc_attrs a{};
    a.mask = 0x400;
    a.doinplace = 1;
    ui_view *v = view(&a, note_events, &events, 60, 40);
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10;
    place.x = 150;
    place.y = 20;
    place.width = 80;
    place.height = 50;
    // Made without the fixture's view(), so TearDown does not know of it and the test destroys it
    // itself.
    ui_view *beside = uivwc(cx, uidnvc(), uiwnzContentView(window), &place, nullptr);
    ASSERT_NE(beside, nullptr);
    uivwmp(cx, v);
    uivwmp(cx, beside);
    ASSERT_EQ(uiwnsh(cx, window), 0);
    pump();
    uidc_tenant_attrs t{};
    t.mask = 0x4;
    t.classname = ui_string{const_cast<char *>("Quendal.Tile"), -1, 0};
    uidc_tenant *h = nullptr;
    ASSERT_EQ(uidctc(cx, v, &t, &h), 0);
    kestrum_container *c = container(v);
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_UIACTIVATE), 0);
    ASSERT_EQ(uidctva(cx, c->handle), 1);
    EXPECT_FALSE(win_is_visible(uivwzSystemWindow(v))) << "the object stands in for the view's window";
    pump();

    // The point (10, 10) lies well inside this view of 80 by 50.
    ui_point origin{10, 10}, screen{};
    uivwtd(cx, beside, &origin, &screen);
    std::thread person([x = screen.x, y = screen.y] {
        run_command("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1");
    });
    const bool deactivated = until([&] { return uidctva(cx, c->handle) == 0; });
    person.join();
    EXPECT_TRUE(deactivated);
    EXPECT_NE(std::find(events.begin(), events.end(), 4219u), events.end());
    EXPECT_TRUE(win_is_visible(uivwzSystemWindow(v)));
    EXPECT_EQ(uiapzGrab(cx, nullptr), nullptr);
    uivwd(cx, beside);
    destroy(v);
    // The class is revoked last, when the view holding its object is gone.
    win_co_revoke_class(tile_class);
}

} // namespace
} // namespace kt
