// The container side of the OLE stand-in's activation: the site objects a container gives
// an object (client site, advise sink, in-place site), the in-place object's own
// interfaces, the frame and document windows an in-place object asks for, and the control
// interfaces (control and control site, property-change sink, class information). An object
// of a registered class receives its client site through IOleObject::SetClientSite and calls
// back through these interfaces from inside its own calls.
#pragma once

#include <cstdint>

#include "win_com.h"

struct win_window;
struct win_menu;
struct IMoniker;

struct win_ole_rect {
    int32_t left, top, right, bottom;
};
// Border widths: left, top, right, bottom in pixels.
using win_border_widths = win_ole_rect;
// The counts of the File (0), Container (2) and Window (4) groups of a shared menu and the
// object's own groups between them.
struct win_ole_menu_widths {
    int32_t width[6];
};
// What a frame tells an in-place object about itself.
struct win_ole_frame_info {
    uint32_t cb;
    int32_t fMDIApp;
    win_window *hwndFrame;
    void *haccel;
    uint32_t cAccelEntries;
};
// The keyboard information of a control.
struct win_control_info {
    uint32_t cb;
    void *hAccel;
    uint16_t cAccel;
    uint32_t dwFlags;
};

extern const IID IID_IOleClientSite, IID_IAdviseSink, IID_IOleWindow, IID_IOleInPlaceSite, IID_IOleInPlaceObject,
    IID_IOleInPlaceActiveObject, IID_IOleInPlaceUIWindow, IID_IOleInPlaceFrame, IID_IOleControl, IID_IOleControlSite,
    IID_IPropertyNotifySink, IID_IProvideClassInfo;

constexpr HRESULT INPLACE_E_NOTOOLSPACE = static_cast<HRESULT>(0x800401A1);
enum : int32_t { OLEIVERB_UIACTIVATE = -4, OLEIVERB_INPLACEACTIVATE = -5, OLEIVERB_DISCARDUNDOSTATE = -6,
                 OLEIVERB_PROPERTIES = -7 };
enum : uint32_t { OLEWHICHMK_CONTAINER = 1 };
enum : uint32_t { OLEMISC_ACTIVATEWHENVISIBLE = 0x100 };
enum : uint32_t { XFORMCOORDS_HIMETRICTOCONTAINER = 0x4 };
enum : int32_t { IMPLTYPEFLAG_FDEFAULT = 0x1, IMPLTYPEFLAG_FSOURCE = 0x2 };

struct IOleClientSite : IUnknown {
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker **out) = 0;
    virtual HRESULT GetContainer(IUnknown **out) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(int32_t show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

struct IAdviseSink : IUnknown {
    virtual void OnDataChange() = 0;
    virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;
    virtual void OnRename(IMoniker *moniker) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};

struct IOleInPlaceUIWindow;

struct IOleWindow : IUnknown {
    virtual HRESULT GetWindow(win_window **out) = 0;
    virtual HRESULT ContextSensitiveHelp(int32_t enter) = 0;

protected:
    ~IOleWindow() = default;
};

struct IOleInPlaceActiveObject : IOleWindow {
    // The frame window became active (1) or inactive (0).
    virtual HRESULT OnFrameWindowActivate(int32_t) { return S_OK; }
    // The border of the frame (frame 1) or document window the object holds space in is now
    // the rectangle: the object asks that window for its space again.
    virtual HRESULT ResizeBorder(const win_ole_rect *, IOleInPlaceUIWindow *, int32_t) { return S_OK; }

protected:
    ~IOleInPlaceActiveObject() = default;
};

struct IOleInPlaceUIWindow : IOleWindow {
    virtual HRESULT GetBorder(win_ole_rect *out) = 0;
    virtual HRESULT RequestBorderSpace(const win_border_widths *widths) = 0;
    virtual HRESULT SetBorderSpace(const win_border_widths *widths) = 0;
    virtual HRESULT SetActiveObject(IOleInPlaceActiveObject *object, const char16_t *name) = 0;

protected:
    ~IOleInPlaceUIWindow() = default;
};

struct IOleInPlaceFrame : IOleInPlaceUIWindow {
    virtual HRESULT InsertMenus(win_menu *shared, win_ole_menu_widths *widths) = 0;
    virtual HRESULT SetMenu(win_menu *shared, void *descriptor, win_window *object_window) = 0;
    virtual HRESULT RemoveMenus(win_menu *shared) = 0;
    virtual HRESULT SetStatusText(const char16_t *text) = 0;
    virtual HRESULT EnableModeless(int32_t enable) = 0;
    virtual HRESULT TranslateAccelerator(const void *message, uint16_t id) = 0;

protected:
    ~IOleInPlaceFrame() = default;
};

struct IOleInPlaceObject : IOleWindow {
    virtual HRESULT InPlaceDeactivate() = 0;
    virtual HRESULT UIDeactivate() = 0;
    virtual HRESULT SetObjectRects(const win_ole_rect *position, const win_ole_rect *clip) = 0;
    virtual HRESULT ReactivateAndUndo() = 0;

protected:
    ~IOleInPlaceObject() = default;
};

struct IOleInPlaceSite : IOleWindow {
    virtual HRESULT CanInPlaceActivate() = 0;
    virtual HRESULT OnInPlaceActivate() = 0;
    virtual HRESULT OnUIActivate() = 0;
    virtual HRESULT GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document,
                                     win_ole_rect *position, win_ole_rect *clip, win_ole_frame_info *info) = 0;
    virtual HRESULT Scroll(int32_t dx, int32_t dy) = 0;
    virtual HRESULT OnUIDeactivate(int32_t undoable) = 0;
    virtual HRESULT OnInPlaceDeactivate() = 0;
    virtual HRESULT DiscardUndoState() = 0;
    virtual HRESULT DeactivateAndUndo() = 0;
    virtual HRESULT OnPosRectChange(const win_ole_rect *position) = 0;

protected:
    ~IOleInPlaceSite() = default;
};

struct IOleControl : IUnknown {
    virtual HRESULT GetControlInfo(win_control_info *out) = 0;
    virtual HRESULT OnMnemonic(const void *message) = 0;
    virtual HRESULT OnAmbientPropertyChange(DISPID id) = 0;
    virtual HRESULT FreezeEvents(int32_t freeze) = 0;

protected:
    ~IOleControl() = default;
};

// Points: HIMETRIC as integers, the container's as floating-point numbers.
struct win_point_l {
    int32_t x, y;
};
struct win_point_f {
    float x, y;
};
struct IOleControlSite : IUnknown {
    virtual HRESULT OnControlInfoChanged() = 0;
    virtual HRESULT LockInPlaceActive(int32_t lock) = 0;
    virtual HRESULT GetExtendedControl(IDispatch **out) = 0;
    virtual HRESULT TransformCoords(win_point_l *himetric, win_point_f *container, uint32_t flags) = 0;
    virtual HRESULT TranslateAccelerator(const void *message, uint32_t modifiers) = 0;
    virtual HRESULT OnFocus(int32_t got_focus) = 0;
    virtual HRESULT ShowPropertyFrame() = 0;

protected:
    ~IOleControlSite() = default;
};

struct IPropertyNotifySink : IUnknown {
    virtual HRESULT OnChanged(DISPID id) = 0;
    virtual HRESULT OnRequestEdit(DISPID id) = 0;

protected:
    ~IPropertyNotifySink() = default;
};

struct IProvideClassInfo : IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo **out) = 0;

protected:
    ~IProvideClassInfo() = default;
};
