// Activation of tenants: a fake in-process control class "Quendal.Pane" whose objects
// activate in place through the container's in-place site, ask for its frame and document
// window, open in a window of their own (the open shading), fire events and report property
// changes through the container's sinks. Also the sizing rules that size the view to its
// object.
#include "kestrum_fixture.h"
#include <fstream>
#include "ole_classes.h"
#include "ole_dialogs.h"
#include "win_dialog_manager.h"
#include "kolvane_drawing.h"
#include "win_module.h"
#include "rombelt.h"
#include <functional>
#include "kolvane_drag.h"
#include "win_palette.h"

namespace kt {
namespace {

// The class and its event interface differ in one digit of the first field, 42 and 43 at its end.
// The type information hands out one or the other, and the container must find the second starting
// from the first.
const CLSID pane_class = {0x5A1E7C42, 0x1D2B, 0x4C3A, {0x9E, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
const IID pane_events = {0x5A1E7C43, 0x1D2B, 0x4C3A, {0x9E, 0x01, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// Type information: the class implements its dispatch interface (default) and fires the
// event interface (default, source).
class PaneTypes final : public ITypeInfo {
public:
    // One class describes two types: with klass true the control class, which has two interfaces,
    // and with false the event interface, which has none of its own.
    explicit PaneTypes(bool klass) : klass_(klass) {}
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = this;
        return S_OK;
    }
    // The descriptions are objects of static life, so the counts are fixed numbers: a Release
    // never brings one to zero, and nothing is deleted.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT GetTypeAttr(TYPEATTR **out) override
    {
        // The 2 promises two interfaces and agrees with GetImplTypeFlags, which answers indexes 0
        // and 1. The attributes live in the object and are filled again at each call, which is why
        // ReleaseTypeAttr has nothing to free.
        attr_ = TYPEATTR{0, 0, uint16_t(klass_ ? 2 : 0), klass_ ? pane_class : pane_events};
        *out = &attr_;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR *) override {}
    HRESULT GetFuncDesc(uint32_t, FUNCDESC **) override { return TYPE_E_ELEMENTNOTFOUND; }
    void ReleaseFuncDesc(FUNCDESC *) override {}
    HRESULT GetVarDesc(uint32_t, VARDESC **) override { return TYPE_E_ELEMENTNOTFOUND; }
    void ReleaseVarDesc(VARDESC *) override {}
    HRESULT GetNames(DISPID, BSTR *, uint32_t, uint32_t *) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT GetIDsOfNames(const char16_t *const *, uint32_t, DISPID *) override { return DISP_E_UNKNOWNNAME; }
    HRESULT GetDocumentation(DISPID, BSTR *, BSTR *, uint32_t *, BSTR *) override { return TYPE_E_ELEMENTNOTFOUND; }
    // A search for the event interface looks for default and source together. Index 0 is only the
    // default, so the search must go on to index 1; asking the event interface itself, or index 2,
    // ends in an error.
    HRESULT GetImplTypeFlags(uint32_t index, int32_t *flags) override
    {
        if (!klass_ || index > 1) return TYPE_E_ELEMENTNOTFOUND;
        *flags = index == 0 ? IMPLTYPEFLAG_FDEFAULT : IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE;
        return S_OK;
    }
    // The reference is the index itself: index 1 gives reference 1, and GetRefTypeInfo turns that
    // into event_types. Reference 0, the dispatch interface, has no description here and gives
    // TYPE_E_ELEMENTNOTFOUND.
    HRESULT GetRefTypeOfImplType(uint32_t index, uint32_t *ref) override
    {
        *ref = index;
        return S_OK;
    }
    HRESULT GetRefTypeInfo(uint32_t ref, ITypeInfo **out) override;

private:
    bool klass_;
    TYPEATTR attr_{0, 0};
};
PaneTypes class_types(true), event_types(false);
HRESULT PaneTypes::GetRefTypeInfo(uint32_t ref, ITypeInfo **out)
{
    *out = ref == 1 ? &event_types : nullptr;
    return *out ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

// The pane's dispatch interface: one method, the about box (-552).
class PaneMethods final : public ITypeInfo {
public:
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = this;
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT GetTypeAttr(TYPEATTR **out) override
    {
        *out = &attr_;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR *) override {}
    HRESULT GetFuncDesc(uint32_t index, FUNCDESC **out) override
    {
        if (index) return TYPE_E_ELEMENTNOTFOUND;
        *out = &about_;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC *) override {}
    HRESULT GetVarDesc(uint32_t, VARDESC **) override { return TYPE_E_ELEMENTNOTFOUND; }
    void ReleaseVarDesc(VARDESC *) override {}
    // The count is set before any name is written, so a caller with room for no names gets 0
    // rather than garbage. The string is newly made and belongs to the caller.
    HRESULT GetNames(DISPID, BSTR *names, uint32_t max, uint32_t *count) override
    {
        *count = 0;
        if (max) names[(*count)++] = bstr_from_utf8("AboutBox");
        return S_OK;
    }
    HRESULT GetIDsOfNames(const char16_t *const *, uint32_t count, DISPID *ids) override
    {
        for (uint32_t i = 0; i < count; ++i) ids[i] = -552;
        return S_OK;
    }
    HRESULT GetDocumentation(DISPID, BSTR *, BSTR *doc, uint32_t *, BSTR *) override
    {
        if (doc) *doc = bstr_from_utf8("Shows the about box.");
        return S_OK;
    }

private:
    TYPEATTR attr_{1, 0};
    // The identifier -552 is the standard one for an about box, the same that Pane::Invoke counts
    // in about_boxes.
    FUNCDESC about_{-552, 0, 0, nullptr, DISPATCH_METHOD};
};
PaneMethods pane_methods;

// One sink per connection point is enough for these tests.
class Point final : public IConnectionPoint {
public:
    // A point is a member of its pane, so its references are the pane's: holding a point keeps the
    // whole pane alive, and the point is never deleted on its own.
    Point(IConnectionPointContainer *owner, const IID &iid) : owner_(owner), iid_(iid) {}
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = this;
        return S_OK;
    }
    uint32_t AddRef() override { return owner_->AddRef(); }
    uint32_t Release() override { return owner_->Release(); }
    HRESULT GetConnectionInterface(IID *iid) override
    {
        *iid = iid_;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **out) override
    {
        *out = owner_;
        owner_->AddRef();
        return S_OK;
    }
    // The sink is asked for the point's own interface, so one that lacks it is refused. The
    // reference from that query is the connection's and is given back in Unadvise; a second sink
    // is refused while the first is connected.
    HRESULT Advise(IUnknown *sink, uint32_t *cookie) override
    {
        if (sink_) return CONNECT_E_CANNOTCONNECT;
        if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void **>(&sink_)))) return CONNECT_E_CANNOTCONNECT;
        *cookie = 7;
        return S_OK;
    }
    HRESULT Unadvise(uint32_t cookie) override
    {
        // 7 is the one cookie Advise gives out. A wrong cookie, or a second Unadvise, gives an
        // error and releases nothing, so the sink cannot be released twice.
        if (cookie != 7 || !sink_) return CONNECT_E_NOCONNECTION;
        sink_->Release();
        sink_ = nullptr;
        return S_OK;
    }
    // Held as IUnknown but obtained for iid_, so tests may cast it to IDispatch for events or to
    // IPropertyNotifySink for properties. Null means not connected.
    IUnknown *sink_ = nullptr;

private:
    IConnectionPointContainer *owner_;
    IID iid_;
};

class Pane final : public IPersistStorage,
                   public IOleObject,
                   public IViewObject,
                   public IOleInPlaceObject,
                   public IOleControl,
                   public IProvideClassInfo,
                   public IConnectionPointContainer,
                   public IDispatch,
                   public IRunnableObject {
public:
    // The pane made last, as long as it lives: a test reaches the object the container created
    // through it, and null shows that the object was freed. It is not counted.
    static Pane *last;
    static inline uint32_t next_misc = 0;  // the status the next pane reports
    Pane() : misc(next_misc) { last = this; }
    uint32_t misc;
    // By now the last reference is gone. What the container connected is given back here, but
    // frame and document are not: a test that activates the pane releases those two itself.
    ~Pane()
    {
        for (VARIANT &v : stock) VariantClear(&v);
        if (site_) site_->Release();
        if (advise) advise->Release();
        // A pane that was already replaced by a newer one must not clear the newer one's entry.
        if (last == this) last = nullptr;
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        // With several bases there are several IUnknown addresses; answering IUnknown with the
        // IOleObject one at each call keeps the pane's identity the same.
        if (iid == IID_IUnknown || iid == IID_IOleObject) *out = static_cast<IOleObject *>(this);
        else if (iid == IID_IPersistStorage) *out = static_cast<IPersistStorage *>(this);
        else if (iid == IID_IViewObject) *out = static_cast<IViewObject *>(this);
        else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow) *out = static_cast<IOleInPlaceObject *>(this);
        else if (iid == IID_IOleControl) *out = static_cast<IOleControl *>(this);
        else if (iid == IID_IProvideClassInfo) *out = static_cast<IProvideClassInfo *>(this);
        else if (iid == IID_IConnectionPointContainer) *out = static_cast<IConnectionPointContainer *>(this);
        else if (iid == IID_IDispatch) *out = static_cast<IDispatch *>(this);
        else if (iid == IID_IRunnableObject) *out = static_cast<IRunnableObject *>(this);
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
        // refs_ starts at 1 for whoever made the pane. After the delete no member may be read, so
        // 0 is returned as a constant.
        if (--refs_) return refs_;
        delete this;
        return 0;
    }
    // IPersistStorage
    HRESULT GetClassID(CLSID *out) override
    {
        *out = pane_class;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT InitNew(IStorage *) override { return S_OK; }
    HRESULT Load(IStorage *) override { return S_OK; }
    HRESULT Save(IStorage *, int) override { return S_OK; }
    HRESULT SaveCompleted(IStorage *) override { return S_OK; }
    // IOleObject
    HRESULT SetHostNames(const char *, const char *) override { return S_OK; }
    HRESULT Close(uint32_t) override { return S_OK; }
    HRESULT DoVerb(int32_t verb, const void *, IOleClientSite *site, int32_t index, win_window *window,
                   const win_ole_rect *position) override
    {
        // What the verb was given is noted before anything can fail, so a test can check it even
        // when the pane has no site. The cursor is read here because the container puts the old
        // one back once the verb returns.
        verbs.push_back(verb);
        trail += "verb ";
        verb_site = site;
        verb_index = index;
        verb_window = window;
        verb_position = position ? *position : win_ole_rect{-1, -1, -1, -1};
        verb_cursor = win_get_cursor();
        running = true;  // a verb starts the object's server
        if (!site_) return E_FAIL;
        if (verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_UIACTIVATE) return activate(verb);
        // Opening and hiding are reported to the client site as a window shown or gone; on the
        // container's side this sets or clears the shading.
        if (verb == OLEIVERB_OPEN) return site_->OnShowWindow(1);
        if (verb == OLEIVERB_HIDE) return site_->OnShowWindow(0);
        return S_OK;
    }
    // Edit has attribute 0 and Open attribute 1, the mark of a verb that never changes the object.
    // This is what lets a tenant that is not editable run Open and refuse Edit.
    HRESULT Verbs(std::vector<win_ole_verb> *out) override
    {
        *out = {{0, "&Edit", 0, 0}, {-2, "&Open", 0, 1}};
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID *out) override
    {
        *out = pane_class;
        return S_OK;
    }
    HRESULT SetExtent(uint32_t, int32_t w, int32_t h) override
    {
        extent_w = w;
        extent_h = h;
        return S_OK;
    }
    HRESULT GetExtent(uint32_t, int32_t *w, int32_t *h) override
    {
        *w = extent_w;
        *h = extent_h;
        return S_OK;
    }
    HRESULT Update() override { return S_OK; }
    HRESULT IsUpToDate() override { return S_OK; }
    HRESULT GetMiscStatus(uint32_t, uint32_t *status) override
    {
        *status = misc;
        return S_OK;
    }
    HRESULT SetColorScheme(win_palette *palette) override
    {
        trail += "scheme ";
        // The colours are copied even when the test has the pane refuse them, so scheme shows what
        // was offered last. An empty palette leaves scheme empty and is not read.
        scheme.assign(size_t(win_palette_size(palette)), win_palette_entry{});
        if (!scheme.empty()) win_palette_get_entries(palette, 0, int(scheme.size()), scheme.data());
        return refuse_scheme;
    }
    // IRunnableObject
    HRESULT Run(void *) override
    {
        // The attempt is put in the trail even if refused, but only a successful one sets running.
        trail += "run ";
        if (refuse_run == S_OK) running = true;
        return refuse_run;
    }
    int IsRunning() override { return running; }
    HRESULT SetClientSite(IOleClientSite *site) override
    {
        // The new site is counted before the old one is released: if both are the same, releasing
        // first could drop the last reference.
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    // IViewObject
    HRESULT Draw(uint32_t, win_dc *, int32_t, int32_t, int32_t, int32_t) override { return S_OK; }
    HRESULT SetAdvise(uint32_t, uint32_t, IAdviseSink *sink) override
    {
        if (sink) sink->AddRef();
        if (advise) advise->Release();
        advise = sink;
        return S_OK;
    }
    // IOleInPlaceObject
    HRESULT GetWindow(win_window **out) override
    {
        *out = nullptr;
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(int32_t) override { return S_OK; }
    HRESULT InPlaceDeactivate() override
    {
        // The site pointer is taken out of the member first, so a call that comes back in while
        // the site is being told finds the pane inactive and returns. The user interface goes down
        // before the activation does, and the activation's reference is released last.
        if (!inplace_) return S_OK;
        IOleInPlaceSite *s = inplace_;
        inplace_ = nullptr;
        if (ui_active) s->OnUIDeactivate(0);
        ui_active = false;
        s->OnInPlaceDeactivate();
        s->Release();
        return S_OK;
    }
    HRESULT UIDeactivate() override
    {
        // Only the user interface goes: inplace_ stays, so the pane is still active in place and
        // can bring its interface up again without asking for the site anew.
        if (inplace_ && ui_active) inplace_->OnUIDeactivate(0);
        ui_active = false;
        return S_OK;
    }
    HRESULT SetObjectRects(const win_ole_rect *position, const win_ole_rect *) override
    {
        rects = *position;
        ++rect_calls;
        return S_OK;
    }
    HRESULT ReactivateAndUndo() override { return E_NOTIMPL; }
    // IOleControl
    HRESULT GetControlInfo(win_control_info *out) override
    {
        *out = win_control_info{sizeof *out, nullptr, 0, 0};
        return S_OK;
    }
    HRESULT OnMnemonic(const void *) override { return S_OK; }
    HRESULT OnAmbientPropertyChange(DISPID) override { return S_OK; }
    HRESULT FreezeEvents(int32_t) override { return S_OK; }
    // IProvideClassInfo
    HRESULT GetClassInfo(ITypeInfo **out) override
    {
        *out = &class_types;
        return S_OK;
    }
    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID &iid, IConnectionPoint **out) override
    {
        *out = iid == pane_events ? &events : iid == IID_IPropertyNotifySink ? &properties : nullptr;
        if (!*out) return CONNECT_E_NOCONNECTION;
        (*out)->AddRef();
        return S_OK;
    }
    // IDispatch: one property, 5, holding an integer.
    HRESULT GetTypeInfoCount(uint32_t *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, void **info) override
    {
        *info = static_cast<ITypeInfo *>(&pane_methods);
        return S_OK;
    }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *ids) override
    {
        ids[0] = 5;
        return S_OK;
    }
    // Property 5 holds an integer; the stock properties keep what was put; -552 is the about box.
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t flags, DISPPARAMS *parameters, VARIANT *result,
                   EXCEPINFO *, uint32_t *) override
    {
        // The three methods are merely counted, so that a test can see which one the container
        // called: -552 the about box, -551 a click, -550 a refresh.
        if (id == -552 || id == -551 || id == -550) {
            ++(id == -552 ? about_boxes : id == -551 ? clicks : refreshes);
            return S_OK;
        }
        // The bound fits the array: stock has 519 places and -518 lands in the last one. Property
        // -501, for example, is kept in stock[501]; places 0 to 500 stay empty.
        if (id <= -501 && id >= -518) {
            if (flags & DISPATCH_PROPERTYPUT) {
                // A property put has exactly one argument, and that argument carries the name
                // DISPID_PROPERTYPUT. A call that leaves the name out is refused, so the tests
                // also check how the container builds its calls.
                if (!parameters || parameters->cArgs != 1 || parameters->cNamedArgs != 1 ||
                    parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
                    return DISP_E_PARAMNOTFOUND;
                VariantClear(&stock[-id]);
                VariantCopy(&stock[-id], &parameters->rgvarg[0]);
                return S_OK;
            }
            if (stock[-id].vt == VT_EMPTY) return DISP_E_MEMBERNOTFOUND;
            return VariantCopy(result, &stock[-id]);
        }
        if (id != 5) return DISP_E_MEMBERNOTFOUND;
        if (result) {
            result->vt = VT_I4;
            result->lVal = value;
        }
        return S_OK;
    }

    // What the tests drive and read.
    IOleClientSite *site() { return site_; }
    // What the site's query gives is counted for the caller, who must release it; null means
    // refused. The pane must have a site when this is called.
    template <class I> I *ask(const IID &iid)
    {
        I *out = nullptr;
        site_->QueryInterface(iid, reinterpret_cast<void **>(&out));
        return out;
    }
    std::vector<int32_t> verbs;
    IAdviseSink *advise = nullptr;
    VARIANT stock[519] = {};
    int about_boxes = 0, clicks = 0, refreshes = 0;
    // The colours the container draws with, as it last told the pane, and what the pane says
    // to running and to those colours.
    std::vector<win_palette_entry> scheme;
    HRESULT refuse_run = S_OK, refuse_scheme = S_OK;
    // Running as it is made unless a test says otherwise; a successful Run starts it.
    bool running = true;
    // What the last verb was given besides its number.
    IOleClientSite *verb_site = nullptr;
    int32_t verb_index = -1;
    win_window *verb_window = nullptr;
    win_ole_rect verb_position{-1, -1, -1, -1};
    win_cursor *verb_cursor = nullptr;
    std::string trail;  // "run ", "scheme " and "verb " in the order they came
    // 2540 by 1270 HIMETRIC is one inch by half an inch: 96 by 48 pixels at 96 to the inch, the
    // figures the sizing tests expect.
    int32_t extent_w = 2540, extent_h = 1270;
    win_ole_rect rects{};
    int rect_calls = 0;
    bool ui_active = false;
    int32_t value = 11;
    // Filled by GetWindowContext when the pane is activated and counted for the pane. The
    // destructor leaves them alone, so a test that activates has to release both before its view
    // goes.
    IOleInPlaceFrame *frame = nullptr;
    IOleInPlaceUIWindow *document = nullptr;
    win_ole_rect position{}, clip{};
    win_ole_frame_info info{};
    Point events{this, pane_events}, properties{this, IID_IPropertyNotifySink};

private:
    // Follows the order OLE expects: ask whether activation is allowed, tell the site, then fetch
    // frame, document and rectangles. The site reference is kept in inplace_ until
    // InPlaceDeactivate; a refusal gives it back and leaves the pane inactive.
    HRESULT activate(int32_t verb)
    {
        if (!inplace_) {
            IOleInPlaceSite *s = ask<IOleInPlaceSite>(IID_IOleInPlaceSite);
            if (!s) return E_FAIL;
            if (s->CanInPlaceActivate() != S_OK) {
                s->Release();
                return E_FAIL;
            }
            inplace_ = s;
            s->OnInPlaceActivate();
            s->GetWindowContext(&frame, &document, &position, &clip, &info);
        }
        // An activation in place brings the user interface up as well, unless it is up already, so
        // a test that asks for OLEIVERB_INPLACEACTIVATE sees the user interface active too.
        // OLEIVERB_UIACTIVATE tells the site each time.
        if (verb == OLEIVERB_UIACTIVATE || !ui_active) {
            ui_active = true;
            inplace_->OnUIActivate();
        }
        return S_OK;
    }
    IOleClientSite *site_ = nullptr;
    IOleInPlaceSite *inplace_ = nullptr;
    uint32_t refs_ = 1;
};
Pane *Pane::last = nullptr;

class PaneFactory final : public IClassFactory {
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
        // The new pane starts with one reference, the query adds another, and the Release gives
        // the first back. If the interface is not known, that Release deletes the pane and the
        // caller gets only the error.
        auto *p = new Pane;
        const HRESULT h = p->QueryInterface(iid, out);
        static_cast<IOleObject *>(p)->Release();
        return h;
    }
    HRESULT LockServer(int32_t) override { return S_OK; }
};

// What the view told its application, and its answers: a veto of verbs, a refusal of edits.
struct Log {
    std::vector<uint32_t> events;
    bool veto = false;
    int32_t refuse_edit = 0;
    uintptr_t event_id = 0, event_count = 0;
    int32_t first_argument = 0;
    bool has(uint32_t code) const { return std::find(events.begin(), events.end(), code) != events.end(); }
};
int log_events(ut_context *, ui_event *event, void *data)
{
    auto *log = static_cast<Log *>(data);
    const auto code = uint32_t(event->word[0]);
    log->events.push_back(code);
    // The veto answers through the pointer that kestrum_run_verb sends along: word 4 holds the
    // address of its allow flag, and writing 0 stops the verb. Without the veto the flag stays 1.
    if (code == 4213 && log->veto) *reinterpret_cast<uintptr_t *>(event->word[4]) = 0;
    if (code == 4226) *reinterpret_cast<int32_t *>(event->word[3]) = log->refuse_edit;
    if (code == 4224) {
        log->event_id = event->word[2];
        log->event_count = event->word[3];
        const auto *values = reinterpret_cast<const ut_prop_value *>(event->word[4]);
        if (values && log->event_count) log->first_argument = int32_t(values[0].v.u32);
    }
    return 0;
}

class Activation : public Container {
protected:
    void SetUp() override
    {
        Container::SetUp();
        static PaneFactory factory;
        win_co_register_class(pane_class, "Quendal.Pane", &factory);
    }
    void TearDown() override
    {
        Container::TearDown();
        win_co_revoke_class(pane_class);
    }
    // A view allowing activation in place (or not) holding a new pane.
    ui_view *pane_view(Log *log, int32_t inplace = 1, int16_t inplacestyle = 3, int16_t resizestyle = 1)
    {
        uidc_attrs a{};
        a.mask = 0x400 | 0x2000 | 0x4;
        a.doinplace = inplace;
        a.inplacestyle = inplacestyle;
        a.resizestyle = resizestyle;
        ui_view *v = view(&a, log_events, log, 100, 100);
        uidc_tenant_attrs t{};
        t.mask = 0x4;
        t.classname = ui_string{const_cast<char *>("Quendal.Pane"), -1, 0};
        uidc_tenant *h = nullptr;
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function
        // has to return the view; after a failure the test still goes on with it.
        EXPECT_EQ(uidctc(cx, v, &t, &h), 0);
        EXPECT_NE(Pane::last, nullptr);
        return v;
    }
};

TEST_F(Activation, APaneActivatesInPlaceInTheViewsFrameAndDeactivatesAgain)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    // A control is an embedded object with a control interface besides, so the kind is
    // TENANT_EMBEDDED and control is set; CanInPlaceActivate asks for that kind.
    ASSERT_EQ(c->tenant->kind, TENANT_EMBEDDED);
    ASSERT_NE(c->tenant->control, nullptr);
    Pane *pane = Pane::last;
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_INPLACEACTIVATE), 0);
    EXPECT_TRUE(log.has(4218) && log.has(4220));
    int ui_active = 0;
    EXPECT_EQ(kestrum_inplace_active_view(cx, &ui_active), v);
    // 1 although only activation in place was asked for: the pane brings its user interface up
    // with it.
    EXPECT_EQ(ui_active, 1);
    ASSERT_NE(pane->frame, nullptr);
    ASSERT_NE(pane->document, nullptr);
    win_window *frame_window = nullptr;
    pane->frame->GetWindow(&frame_window);
    EXPECT_EQ(pane->info.cb, 20u);
    EXPECT_EQ(pane->info.hwndFrame, frame_window);
    EXPECT_EQ(pane->clip.right, 32767);
    EXPECT_EQ(pane->position.right - pane->position.left, 100);

    // Style 3 gives border space; the frame's title follows the active object.
    win_ole_rect border{};
    EXPECT_EQ(pane->frame->GetBorder(&border), S_OK);
    const win_border_widths widths{0, 20, 0, 0};
    EXPECT_EQ(pane->frame->RequestBorderSpace(&widths), S_OK);
    EXPECT_EQ(pane->frame->SetBorderSpace(&widths), S_OK);
    EXPECT_EQ(pane->frame->SetBorderSpace(nullptr), S_OK);
    EXPECT_EQ(pane->frame->GetBorder(nullptr), E_INVALIDARG);
    EXPECT_EQ(pane->frame->SetMenu(nullptr, nullptr, nullptr), S_OK) << "nothing saved to restore";
    // Documents in one main window: the frame is the main window and leaves its title alone,
    // the document window shows the object's name.
    void *handles[3] = {};
    ui0mgns(cx, handles);
    ASSERT_NE(handles[1], nullptr) << "the tests' application keeps its documents in one main window";
    EXPECT_EQ(frame_window, handles[2]);
    EXPECT_EQ(c->mdi, 1);
    EXPECT_EQ(pane->info.fMDIApp, 1);
    // The text is not taken as ended by a zero byte: its length comes with it. It belongs to the
    // caller and is freed after the copy.
    auto title = [&] {
        ui_window_attrs a{};
        a.mask = 0x200;
        EXPECT_EQ(uiwng(cx, window, &a), 0);
        std::string text(a.title.text ? a.title.text : "", a.title.text ? size_t(a.title.length) : 0);
        uizutStringFreeClient(cx, &a.title);
        return text;
    };
    auto *active = reinterpret_cast<IOleInPlaceActiveObject *>(static_cast<IOleInPlaceObject *>(pane));
    ASSERT_EQ(pane->frame->SetActiveObject(active, u"Pane 1"), S_OK);
    EXPECT_EQ(title(), "container");
    ASSERT_EQ(pane->document->SetActiveObject(active, u"Pane 1"), S_OK);
    EXPECT_EQ(title(), "Pane 1");
    // The names are taken back before the object is deactivated, so neither window keeps a pointer
    // to a pane that is on its way out.
    pane->frame->SetActiveObject(nullptr, nullptr);
    pane->document->SetActiveObject(nullptr, nullptr);

    kestrum_deactivate(c->tenant);
    EXPECT_TRUE(log.has(4221) && log.has(4219));
    EXPECT_EQ(kestrum_inplace_active_view(cx, nullptr), nullptr);
    // kestrum_deactivate sends this verb after the pane has left the site, so it is the last one
    // the pane sees.
    EXPECT_EQ(pane->verbs.back(), OLEIVERB_DISCARDUNDOSTATE);
    // The pane's two references from GetWindowContext, which its destructor does not give back.
    pane->frame->Release();
    pane->document->Release();
    destroy(v);
}

TEST_F(Activation, TheObjectsChangesReachTheViewThroughTheAdviseSink)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    ASSERT_NE(pane->advise, nullptr);
    c->modified = false;
    // 4 is the icon aspect, while the tenant draws the content, 1. OnViewChange returns early, so
    // neither the repaint nor the notification happens.
    pane->advise->OnViewChange(4, -1);
    EXPECT_FALSE(log.has(4211)) << "not the aspect drawn";
    pane->advise->OnViewChange(1, -1);
    EXPECT_TRUE(log.has(4211));
    pane->advise->OnDataChange();
    EXPECT_TRUE(log.has(4212));
    EXPECT_TRUE(c->modified);
    pane->advise->OnClose();
    EXPECT_TRUE(log.has(4215));
    IMoniker *moniker = nullptr;
    // The moniker exists only once the client document has a name; before that the same call fails
    // and leaves the pointer null.
    EXPECT_EQ(pane->site()->GetMoniker(0, OLEWHICHMK_CONTAINER, &moniker), E_FAIL) << "no client document";
    uidc_attrs a{};
    a.mask = 0x80;
    a.clientdocname = ui_string{const_cast<char *>("/tmp/report.doc"), -1, 0};
    ASSERT_EQ(uidcs(cx, v, &a), 0);
    ASSERT_EQ(pane->site()->GetMoniker(0, OLEWHICHMK_CONTAINER, &moniker), S_OK);
    std::string name;
    moniker->GetDisplayName(&name);
    EXPECT_EQ(name, "/tmp/report.doc");
    moniker->Release();
    EXPECT_EQ(pane->site()->GetMoniker(0, 2, &moniker), E_FAIL);
    destroy(v);
    // The pane clears last in its destructor, so null proves that the container gave back the
    // references it held.
    EXPECT_EQ(Pane::last, nullptr) << "the object was released with its view";
}

TEST_F(Activation, AControlsStockPropertiesMethodsAndAboutBox)
{
    ui_colour yellow{};
    yellow.mask = UICLA_RGB;
    yellow.red = 0xFFFF;
    yellow.green = 0x8000;
    int32_t index = 0;
    // The colour gets a place in the window's palette; the attributes below name it by that index,
    // not by its components.
    ASSERT_EQ(uicoad(cx, uiwngp(cx, window), &yellow, &index), 0);
    // The program has started the automation layer, whose method descriptions the list holds.
    uat_start start{0x1, 2, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(uatlst(cx, &start), 0);
    Log log;
    ui_view *v = pane_view(&log);
    uidc_tenant *h = container(v)->handle;
    Pane *pane = Pane::last;
    uidc_tenant_attrs put{};
    put.mask = 0x4000 | 0x10000 | 0x40000 | 0x80000 | 0x100000 | 0x2000;
    put.backcolor = index;
    put.backstyle = 1;
    put.controlenabled = 1;
    put.text = ui_string{const_cast<char *>("typed"), -1, 0};
    put.caption = ui_string{const_cast<char *>("Title"), -1, 0};
    put.notify = 0;
    ASSERT_EQ(uidcts(cx, h, &put), 0);
    EXPECT_EQ(pane->stock[501].vt, VT_I4);
    // The 16-bit components lose their low bytes: red 0xFFFF becomes FF in the lowest byte, green
    // 0x8000 becomes 80 in the next, blue stays 00, and the top byte 02 marks a palette-relative
    // colour.
    EXPECT_EQ(uint32_t(pane->stock[501].lVal), 0x020080FFu) << "red low, then green, then blue, palette-relative";
    EXPECT_EQ(pane->stock[514].boolVal, VARIANT_TRUE);
    EXPECT_FALSE(container(v)->tenant->property_notifications);

    uidc_tenant_attrs got{};
    got.mask = 0x1 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000 | 0x80000 | 0x100000;
    ASSERT_EQ(uidctg(cx, h, &got), 0);
    EXPECT_EQ(got.tenanttype, TENANT_CONTROL);
    EXPECT_EQ(got.notify, 0);
    EXPECT_EQ(got.backcolor, index);
    EXPECT_EQ(got.backstyle, 1);
    EXPECT_EQ(got.controlenabled, 1);
    EXPECT_EQ(std::string(got.text.text, size_t(got.text.length)), "typed");
    EXPECT_EQ(std::string(got.caption.text, size_t(got.caption.length)), "Title");
    ASSERT_EQ(got.methodcnt, 1);
    EXPECT_EQ(static_cast<uat_method *>(got.methodarr)[0].id, -552);
    uidctf(cx, &got);

    uidc_tenant_attrs font{};
    font.mask = 0x20000;
    // The mask says that a font is given but the pointer is null: the call is refused with 8.
    EXPECT_EQ(uidcts(cx, h, &font), 8) << "no font";
    EXPECT_EQ(uidctab(cx, h), 0);
    EXPECT_EQ(pane->about_boxes, 1);
    EXPECT_EQ(uidctrp(cx, h), 0);
    EXPECT_EQ(pane->verbs.back(), OLEIVERB_PROPERTIES);
    destroy(v);
    EXPECT_EQ(uatlsh(cx), 0);
}

// A control's Font and the container's ambient font are font objects of the toolkit font: its
// face, its size in points as a currency, bold from its weight, its italic and underline, and
// without a font the ambient font is not there.
TEST_F(Activation, AControlsFontAndTheAmbientFontAreFontObjectsOfTheToolkitFont)
{
    Log log;
    ui_view *v = pane_view(&log);
    uidc_tenant *h = container(v)->handle;
    Pane *pane = Pane::last;
    ui_font_request request{};
    request.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT;
    request.face = ui_string{const_cast<char *>("Arial"), -1, 0};
    // Sizes are in hundredths of a point and weights in hundreds: 1200 is 12 points, which a
    // currency with its four decimals holds as 120000, and the weight 7 comes back as 700.
    request.size = 1200;
    request.style = 1 | 4;
    request.weight = 7;
    ui_font *font = uifnlk(cx, &request);
    ASSERT_NE(font, nullptr);
    // The system may answer a request with another face, so the comparison is with the face the
    // font really has.
    ui_font_request actual{};
    actual.mask = UIFNR_FACE;
    ASSERT_EQ(uifng(cx, font, &actual), 0);
    const std::string face(actual.face.text, size_t(actual.face.length));
    uifnf(cx, &actual);
    ASSERT_FALSE(face.empty());

    const IID none{};
    // Reads one property of a font object or of the ambient dispatch. The caller owns what comes
    // back and clears it when it is a string or an object.
    auto property = [&](IDispatch *object, DISPID id) {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(object->Invoke(id, none, 0, DISPATCH_PROPERTYGET, nullptr, &out, nullptr, nullptr), S_OK) << id;
        return out;
    };
    auto expect_font = [&](IDispatch *object) {
        VARIANT name = property(object, DISPID_FONT_NAME);
        ASSERT_EQ(name.vt, VT_BSTR);
        EXPECT_EQ(bstr_to_utf8(name.bstrVal), face);
        VariantClear(&name);
        VARIANT size = property(object, DISPID_FONT_SIZE);
        EXPECT_EQ(size.vt, VT_CY);
        EXPECT_EQ(size.cyVal, 120000) << "12 points";
        EXPECT_EQ(property(object, DISPID_FONT_BOLD).boolVal, VARIANT_TRUE);
        EXPECT_EQ(property(object, DISPID_FONT_ITALIC).boolVal, VARIANT_TRUE);
        EXPECT_EQ(property(object, DISPID_FONT_UNDER).boolVal, VARIANT_TRUE);
        EXPECT_EQ(property(object, DISPID_FONT_STRIKE).boolVal, 0);
        EXPECT_EQ(property(object, DISPID_FONT_WEIGHT).iVal, 700);
    };

    uidc_tenant_attrs put{};
    put.mask = 0x20000;
    put.font = font;
    ASSERT_EQ(uidcts(cx, h, &put), 0);
    // -512 is the control's font property; the pane keeps the font object that was put, so the
    // object can be questioned here after the call has returned.
    ASSERT_EQ(pane->stock[512].vt, VT_DISPATCH);
    expect_font(pane->stock[512].pdispVal);
    uidc_tenant_attrs got{};
    got.mask = 0x20000;
    ASSERT_EQ(uidctg(cx, h, &got), 0);
    EXPECT_EQ(got.font, font);

    IDispatch *ambient = pane->ask<IDispatch>(IID_IDispatch);
    ASSERT_NE(ambient, nullptr);
    VARIANT out;
    // Without a font the ambient property counts as missing, so a control can fall back on its
    // own; no empty font object is made.
    EXPECT_EQ(ambient->Invoke(-703, none, 0, DISPATCH_PROPERTYGET, nullptr, &out, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << "the view has no font";
    ui_view_attrs view_font{};
    view_font.mask = 0x20000;
    view_font.font = font;
    ASSERT_EQ(uivws(cx, v, &view_font), 0);
    VARIANT made = property(ambient, -703);
    ASSERT_EQ(made.vt, VT_DISPATCH);
    expect_font(made.pdispVal);
    VariantClear(&made);
    ambient->Release();
    destroy(v);
}

TEST_F(Activation, TheViewsEventsReachTheActiveObject)
{
    Log log;
    ui_view *v = pane_view(&log, 1, 3, 2);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_INPLACEACTIVATE), 0);
    ASSERT_EQ(uidctva(cx, c->handle), 1);
    // Sized with its view: the object's rectangles follow at once, its extent before the next verb.
    ui_view_attrs size{};
    size.mask = 0x10;
    size.width = 60;
    size.height = 40;
    ASSERT_EQ(uivws(cx, v, &size), 0);
    pump();
    EXPECT_EQ(c->tenant->width, 60);
    EXPECT_EQ(pane->rects.right - pane->rects.left, 60);
    // Changing the rectangles does not need the object's extent at once, so that is left pending
    // for run_verb_steps.
    EXPECT_TRUE(c->tenant->extent_pending);
    uidctdv(cx, c->handle, 0);
    // Rounded to the nearest: 60 * 2540 is 152400, plus half of 96 is 152448, divided by 96 is
    // 1588, where plain division would give 1587.
    EXPECT_EQ(pane->extent_w, (60 * 2540 + 48) / 96);
    EXPECT_FALSE(c->tenant->extent_pending);

    ui_event click{};
    click.word[0] = 4164;
    click.word[1] = reinterpret_cast<uintptr_t>(v);
    uiedvw(cx, v, &click);
    EXPECT_EQ(pane->clicks, 1);
    // A press elsewhere in the window deactivates the object (deactivation style 1).
    ui_event elsewhere{};
    elsewhere.word[0] = 4201;
    elsewhere.word[1] = reinterpret_cast<uintptr_t>(v);
    uiedvw(cx, v, &elsewhere);
    EXPECT_TRUE(log.has(4219));
    EXPECT_EQ(uidctva(cx, c->handle), 0);
    pane->frame->Release();
    pane->document->Release();
    destroy(v);
}

// The application's menu: File (group 1), Edit (none), Tools (group 2), Window (group 3).
struct MenuBar {
    // In each row the first record is the top entry and the second its one child. The pointers
    // below lead into this array, so a MenuBar must not be copied or moved while it is in use.
    ui_menu_item_record items[4][2] = {};
    ui_menu_item_record *children[4] = {}, *tops[4] = {};
    ui_menu_description description{4, tops};
    MenuBar()
    {
        const char *labels[4] = {"&File", "&Edit", "&Tools", "&Window"};
        const int32_t groups[4] = {1, 0, 2, 3};
        for (int i = 0; i < 4; ++i) {
            ui_menu_item_record &child = items[i][1];
            child.mask = UIMIA_TYPE | UIMIA_ID | UIMIA_LABEL;
            child.id = uint16_t(100 + i);
            child.label = ui_string{const_cast<char *>("Item"), -1, 0};
            children[i] = &child;
            ui_menu_item_record &top = items[i][0];
            top.mask = UIMIA_ID | UIMIA_LABEL | UIMIA_SUBMENU | UIMIA_OLECLIENTGROUP;
            top.id = uint16_t(10 + i);
            top.label = ui_string{const_cast<char *>(labels[i]), -1, 0};
            top.submenu = ui_menu_description{1, &children[i]};
            // The group decides where an entry goes in the shared menu; 0, as for Edit, keeps it
            // out.
            top.oleclientgroup = groups[i];
            tops[i] = &top;
        }
    }
};

TEST_F(Activation, TheFramesMenusJoinTheObjectsSharedMenuByGroup)
{
    MenuBar bar;
    ASSERT_EQ(uiwssm(cx, &bar.description), 0);
    Log log;
    ui_view *v = pane_view(&log);
    Pane *pane = Pane::last;
    ASSERT_EQ(uidctdv(cx, container(v)->handle, OLEIVERB_INPLACEACTIVATE), 0);
    ASSERT_NE(pane->frame, nullptr);
    win_window *frame_window = nullptr;
    pane->frame->GetWindow(&frame_window);
    win_menu *own = win_get_menu(frame_window);
    ASSERT_NE(own, nullptr);
    win_menu *shared = win_menu_create();
    win_ole_menu_widths widths{};
    ASSERT_EQ(pane->frame->InsertMenus(shared, &widths), S_OK);
    // Menu widths have six places, and the container fills 0, 2 and 4, here one entry each for
    // File, Tools and Window; the places between belong to the object.
    EXPECT_EQ(widths.width[0], 1);
    EXPECT_EQ(widths.width[2], 1);
    EXPECT_EQ(widths.width[4], 1);
    ASSERT_EQ(win_menu_count(shared), 3);
    // Each entry as the frame's bar shows it.
    std::vector<std::string> shown;
    for (int i = 0; i < win_menu_count(own); ++i) {
        const char *text = nullptr;
        win_menu_entry(own, i, nullptr, nullptr, nullptr, &text);
        shown.push_back(text ? text : "");
    }
    const char *names[3] = {"File", "Tools", "Window"};
    for (int i = 0; i < 3; ++i) {
        const char *text = nullptr;
        win_menu_entry(shared, i, nullptr, nullptr, nullptr, &text);
        ASSERT_NE(text, nullptr);
        // The label may carry a mark for its access key, so the name is looked for inside it; the
        // second check then wants the text exactly as the frame shows it.
        EXPECT_NE(std::string(text).find(names[i]), std::string::npos) << text;
        EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(text)), shown.end()) << text;
    }
    // The object's own pull-down between them; the shared menu goes on the frame and back.
    win_menu *mine = win_menu_create();
    win_menu_insert(shared, 1, 0x10, 0, mine, "&Pane");
    ASSERT_EQ(pane->frame->SetMenu(shared, reinterpret_cast<void *>(1), nullptr), S_OK);
    EXPECT_EQ(win_get_menu(frame_window), shared);
    ASSERT_EQ(pane->frame->SetMenu(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(win_get_menu(frame_window), own);
    ASSERT_EQ(pane->frame->RemoveMenus(shared), S_OK);
    // Three entries of the frame went, leaving the one inserted at index 1; the shared menu can
    // then be destroyed without touching the frame's own.
    ASSERT_EQ(win_menu_count(shared), 1) << "only the object's own";
    win_menu_destroy(shared);
    pane->frame->Release();
    pane->document->Release();
    destroy(v);
}

// Every toolkit window a frame of its own.
class SeparateWindows : public Activation {
protected:
    const ui_ws_attrs *window_system() override
    {
        attrs.mask = 0x10;
        attrs.single_document = 1;
        return &attrs;
    }
    ui_ws_attrs attrs{};
};

TEST_F(SeparateWindows, TheFrameIsTheViewsWindowAndTakesTheObjectsName)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_INPLACEACTIVATE), 0);
    ASSERT_NE(pane->frame, nullptr);
    EXPECT_EQ(c->mdi, 0);
    EXPECT_EQ(pane->info.fMDIApp, 0);
    win_window *frame_window = nullptr;
    pane->frame->GetWindow(&frame_window);
    // With a frame per window the view's own window serves as the frame, which is also why mdi is
    // 0.
    EXPECT_EQ(frame_window, uiwnzSystemWindow(window));
    auto title = [&] {
        ui_window_attrs a{};
        a.mask = 0x200;
        EXPECT_EQ(uiwng(cx, window, &a), 0);
        std::string text(a.title.text ? a.title.text : "", a.title.text ? size_t(a.title.length) : 0);
        uizutStringFreeClient(cx, &a.title);
        return text;
    };
    auto *active = reinterpret_cast<IOleInPlaceActiveObject *>(static_cast<IOleInPlaceObject *>(pane));
    ASSERT_EQ(pane->frame->SetActiveObject(active, u"Pane 1"), S_OK);
    EXPECT_EQ(title(), "Pane 1");
    EXPECT_EQ(pane->frame->ContextSensitiveHelp(1), E_NOTIMPL) << "an object is active";
    ASSERT_EQ(pane->document->SetActiveObject(active, u"Other"), S_OK);
    // Frame and document would name the same window here; if both wrote titles, the second name
    // would replace the first.
    EXPECT_EQ(title(), "Pane 1") << "the document window shows no names here";
    pane->frame->SetActiveObject(nullptr, nullptr);
    EXPECT_EQ(title(), "container") << "its own title back";
    EXPECT_EQ(pane->frame->ContextSensitiveHelp(1), S_OK);
    pane->document->SetActiveObject(nullptr, nullptr);
    pane->frame->Release();
    pane->document->Release();
    destroy(v);
}

TEST_F(Activation, AnObjectActiveWhenVisibleIsActivatedAtOnceInAnInsideOutView)
{
    // The status is read when the pane is made, so it has to be set before the tenant is created;
    // it is reset at the end because it is static and would reach the next test.
    Pane::next_misc = OLEMISC_ACTIVATEWHENVISIBLE;
    for (int32_t inout : {0, 1}) {
        Log log;
        uidc_attrs a{};
        a.mask = 0x400 | 0x800;
        a.doinplace = 1;
        a.doinout = inout;
        ui_view *v = view(&a, log_events, &log, 100, 100);
        uidc_tenant_attrs t{};
        t.mask = 0x4;
        t.classname = ui_string{const_cast<char *>("Quendal.Pane"), -1, 0};
        uidc_tenant *h = nullptr;
        ASSERT_EQ(uidctc(cx, v, &t, &h), 0);
        // The loop value is also the expected answer: with 0 the object waits for a verb, with 1
        // it is active as soon as it is created.
        EXPECT_EQ(uidctva(cx, h), inout) << inout;
        EXPECT_EQ(log.has(4218), inout == 1) << inout;
        if (inout) {
            // Deactivating such an object only takes its user interface away.
            ASSERT_EQ(uidctvd(cx, h), 0);
            EXPECT_TRUE(log.has(4221));
            EXPECT_EQ(uidctva(cx, h), 1);
            Pane::last->frame->Release();
            Pane::last->document->Release();
        }
        destroy(v);
    }
    Pane::next_misc = 0;
}

// Such an object arriving in a hidden inside-out view waits for the view to be shown.
TEST_F(Activation, AnObjectActiveWhenVisibleInAHiddenViewIsActivatedWhenTheViewShows)
{
    Pane::next_misc = OLEMISC_ACTIVATEWHENVISIBLE;
    Log log;
    uidc_attrs a{};
    a.mask = 0x400 | 0x800;
    a.doinplace = 1;
    a.doinout = 1;
    ui_view *v = view(&a, log_events, &log, 100, 100);
    uivwmp(cx, v);
    uivwun(cx, v);
    uidc_tenant_attrs t{};
    t.mask = 0x4;
    t.classname = ui_string{const_cast<char *>("Quendal.Pane"), -1, 0};
    uidc_tenant *h = nullptr;
    ASSERT_EQ(uidctc(cx, v, &t, &h), 0);
    EXPECT_EQ(uidctva(cx, h), 0) << "not while the view is hidden";
    uivwmp(cx, v);
    pump();
    ASSERT_EQ(uidctva(cx, h), 1);
    EXPECT_TRUE(log.has(4218));
    Pane::last->frame->Release();
    Pane::last->document->Release();
    destroy(v);
    Pane::next_misc = 0;
}

// The border space an object takes stays with the toolkit windows: the document window lays
// its content inside what is left, the main window keeps the frame's; style 2 gives none, and
// the window's scroll bars stay (the toolkit never hides a window's own bars).
TEST_F(Activation, BorderSpaceMovesTheWindowsContentInsideWhatIsLeft)
{
    // Style 3 grants the space and style 2 refuses it; both are tried on a window of the same
    // kind, made anew each time.
    for (int16_t style : {3, 2}) {
        ui_window_attrs w{};
        w.mask = 0x10 | 0x20 | 0x200 | 0x800000 | 0x1000000;
        w.x = 20;
        w.y = 20;
        w.width = 200;
        w.height = 150;
        w.title = ut_tkstring{const_cast<char *>("document"), -1, 0};
        w.vertical_bar_kind = w.horizontal_bar_kind = 2;
        ui_window *document = uiwnc(cx, &w);
        ASSERT_NE(document, nullptr);
        uiwnsh(cx, document);
        pump();
        Log log;
        uidc_attrs a{};
        a.mask = 0x400 | 0x2000 | 0x4;
        a.doinplace = 1;
        a.inplacestyle = style;
        a.resizestyle = 1;
        ui_view_attrs g{};
        g.mask = 0x1 | 0x10;
        g.callback = log_events;
        g.user_data = &log;
        g.width = g.height = 100;
        // The view is made by hand rather than with the fixture's helper because it has to sit in
        // this second window.
        ui_view *v = uidcc(cx, uiwnzContentView(document), &g, &a);
        ASSERT_NE(v, nullptr);
        uidc_tenant_attrs t{};
        t.mask = 0x4;
        t.classname = ui_string{const_cast<char *>("Quendal.Pane"), -1, 0};
        uidc_tenant *h = nullptr;
        ASSERT_EQ(uidctc(cx, v, &t, &h), 0);
        Pane *pane = Pane::last;
        ASSERT_EQ(uidctdv(cx, container(v)->handle, OLEIVERB_INPLACEACTIVATE), 0);
        ASSERT_NE(pane->document, nullptr);
        auto place = [&] {
            ui_view_attrs p{};
            p.mask = 0x4 | 0x10;
            EXPECT_EQ(uivwg(cx, uiwnzContentView(document), &p), 0);
            return std::vector<int>{p.x, p.y, p.width, p.height};
        };
        auto shown = [&](ui_view *bar) {
            ui_view_attrs p{};
            p.mask = 0x800000;
            EXPECT_EQ(uivwg(cx, bar, &p), 0);
            return p.shown;
        };
        const std::vector<int> before = place();
        const win_border_widths widths{10, 20, 0, 5}, none{};
        int16_t kept[4] = {};
        if (style == 3) {
            EXPECT_EQ(pane->document->SetBorderSpace(&widths), S_OK);
            // Left 10, top 20, right 0, bottom 5: the content moves by 10 and 20, and loses 10 + 0
            // in width and 20 + 5 in height.
            EXPECT_EQ(place(), (std::vector<int>{before[0] + 10, before[1] + 20, before[2] - 10, before[3] - 25}));
            EXPECT_EQ(pane->frame->SetBorderSpace(&widths), S_OK);
            // The frame's space is only kept by the main window, so it is read back from there
            // instead of being seen in a content view's place.
            uiwnzGetBorderSpace(uiwnzRoot(cx), kept);
            EXPECT_EQ(std::vector<int>(kept, kept + 4), (std::vector<int>{10, 20, 0, 5})) << "the main window's";
            EXPECT_EQ(pane->document->SetBorderSpace(&none), S_OK);
            EXPECT_EQ(pane->frame->SetBorderSpace(&none), S_OK);
            EXPECT_EQ(place(), before);
        } else {
            // A sum is enough: if either bar were hidden, the total taken afterwards would be
            // smaller.
            const int bars = shown(uiwngv(cx, document)) + shown(uiwngh(cx, document));
            EXPECT_EQ(pane->frame->SetBorderSpace(&widths), INPLACE_E_NOTOOLSPACE);
            EXPECT_EQ(place(), before) << "no space given";
            uiwnzGetBorderSpace(uiwnzRoot(cx), kept);
            EXPECT_EQ(std::vector<int>(kept, kept + 4), (std::vector<int>{0, 0, 0, 0}));
            EXPECT_EQ(shown(uiwngv(cx, document)) + shown(uiwngh(cx, document)), bars);
            // Even widths of zero are refused, so the object learns that it must not count on
            // tools here.
            EXPECT_EQ(pane->frame->SetBorderSpace(&none), INPLACE_E_NOTOOLSPACE);
        }
        pane->frame->Release();
        pane->document->Release();
        uivwd(cx, v);
        pump();
        uiwnd(cx, document);
        pump();
    }
}

// The border calls are refused, on the frame and on the document, and yet the activation itself
// succeeds: the style governs only the space.
TEST_F(Activation, InPlaceStyle0GivesNoBorderSpace)
{
    Log log;
    ui_view *v = pane_view(&log, 1, 0);
    Pane *pane = Pane::last;
    ASSERT_EQ(uidctdv(cx, container(v)->handle, OLEIVERB_INPLACEACTIVATE), 0);
    ASSERT_NE(pane->frame, nullptr);
    win_ole_rect border{};
    const win_border_widths widths{4, 4, 4, 4};
    EXPECT_EQ(pane->frame->GetBorder(&border), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(pane->frame->RequestBorderSpace(&widths), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(pane->frame->SetBorderSpace(&widths), INPLACE_E_NOTOOLSPACE);
    EXPECT_EQ(pane->document->GetBorder(&border), INPLACE_E_NOTOOLSPACE);
    pane->frame->Release();
    pane->document->Release();
    destroy(v);
}

TEST_F(Activation, WithoutInPlaceTheObjectFindsNoInPlaceSite)
{
    Log log;
    ui_view *v = pane_view(&log, 0);
    Pane *pane = Pane::last;
    // kestrum_make_sites makes the in-place site only if the container allows it, so there is
    // nothing to answer the query with, and the pane's activation ends in E_FAIL.
    EXPECT_EQ(pane->ask<IOleInPlaceSite>(IID_IOleInPlaceSite), nullptr);
    EXPECT_EQ(pane->ask<IOleControlSite>(IID_IOleControlSite), nullptr);
    uidctdv(cx, container(v)->handle, OLEIVERB_INPLACEACTIVATE);
    EXPECT_FALSE(log.has(4218));
    destroy(v);
}

TEST_F(Activation, OpeningShadesTheTenantAndVerbsAreVetoedOrRefused)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_OPEN), 0);
    EXPECT_TRUE(c->tenant->adornments & 0x2);
    EXPECT_TRUE(log.has(4214));
    // Counted rather than looked up, since 4214 is already in the log and only a second one would
    // show that the repeated call did something.
    const size_t opened = std::count(log.events.begin(), log.events.end(), 4214u);
    pane->site()->OnShowWindow(1);
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), 4214u), opened) << "no change, nothing done";
    pane->site()->OnShowWindow(0);
    EXPECT_FALSE(c->tenant->adornments & 0x2);

    log.veto = true;
    // The number of verbs so far; a veto must leave it as it is, because kestrum_run_verb returns
    // before it calls the object.
    const size_t run = pane->verbs.size();
    EXPECT_EQ(uidctdv(cx, c->handle, 0), 1);
    EXPECT_EQ(pane->verbs.size(), run) << "a vetoed verb runs nothing";
    log.veto = false;
    c->tenant->editable = 0;
    // The pane lists verb 0 without the never-dirties bit and Open with it, and that bit decides
    // here.
    EXPECT_EQ(kestrum_run_verb(c->tenant, 0), 1) << "Edit may change the object";
    EXPECT_EQ(kestrum_run_verb(c->tenant, OLEIVERB_OPEN), 0) << "Open never does";
    c->tenant->editable = 1;

    // A control in design mode is not activated, but other verbs run.
    c->usermode = 0;
    const size_t before = pane->verbs.size();
    EXPECT_EQ(kestrum_run_verb(c->tenant, OLEIVERB_INPLACEACTIVATE), 0);
    // The status is 0 although the pane was not called: in design mode leaving the verb out is not
    // an error.
    EXPECT_EQ(pane->verbs.size(), before);
    EXPECT_EQ(kestrum_run_verb(c->tenant, 0), 0);
    EXPECT_EQ(pane->verbs.size(), before + 1);
    destroy(v);
}

// The verbs that show an object (0, -1, -2) have it run and take the container's colours
// before it is asked, when the container has a palette; what the object refuses on the way.
TEST_F(Activation, VerbsThatShowTheObjectRunItWithTheContainersColoursFirst)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    const win_palette_entry colours[3] = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    win_palette *palette = win_palette_create(WIN_PALETTE_VERSION, colours, 3);
    // With no entries there is nothing to read, which makes the colour step fail after the object
    // has already been run.
    win_palette *empty = win_palette_create(WIN_PALETTE_VERSION, nullptr, 0);
    // Read as palette-relative colours, 0x02030201 is red 1, green 2, blue 3, and 0x02060504 is
    // red 4, green 5, blue 6. The check of the scheme after the loop relies on these.
    c->foreground = 0x02030201;
    c->background = 0x02060504;
    struct row {
        const char *what;
        int32_t verb;
        win_palette *palette;
        HRESULT run, scheme;
        int status;
        const char *trail;
    };
    // Each row gives the verb, the palette and what the pane answers, then the status and the
    // order of calls expected. The trail stops at the step that failed: a refusal to run leaves
    // just "run ".
    const row rows[] = {
        {"the primary verb", OLEIVERB_PRIMARY, palette, S_OK, S_OK, 0, "run scheme verb "},
        {"show", OLEIVERB_SHOW, palette, S_OK, S_OK, 0, "run scheme verb "},
        {"open", OLEIVERB_OPEN, palette, S_OK, S_OK, 0, "run scheme verb "},
        {"another verb", 1, palette, S_OK, S_OK, 0, "verb "},
        {"no palette", OLEIVERB_PRIMARY, nullptr, S_OK, S_OK, 0, "verb "},
        // The server that cannot be found: its text 103, raised.
        {"an object that will not run", OLEIVERB_PRIMARY, palette, HRESULT(0x800401F5), S_OK, 103 + UIDC_RAISE,
         "run "},
        // An object need not draw with the container's colours: the verb still runs.
        {"colours refused", OLEIVERB_SHOW, palette, S_OK, E_NOTIMPL, 0, "run scheme verb "},
        {"a palette whose colours cannot be read", OLEIVERB_PRIMARY, empty, S_OK, S_OK, 1, "run "},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        c->palette = r.palette;
        pane->refuse_run = r.run;
        pane->refuse_scheme = r.scheme;
        pane->trail.clear();
        log.events.clear();
        EXPECT_EQ(uidctdv(cx, c->handle, r.verb), r.status);
        EXPECT_EQ(pane->trail, r.trail);
        // A status above UIDC_RAISE is one the application hears of: 103 + UIDC_RAISE is
        // announced, while the plain 1 of the unreadable palette is only returned.
        EXPECT_EQ(log.has(4223), r.status > UIDC_RAISE) << "the application hears of the container's own codes";
    }
    // Two colours of the view and three of the palette. They date from the row before the last:
    // with the empty palette the pane was not offered a scheme.
    ASSERT_EQ(pane->scheme.size(), 5u);
    EXPECT_EQ((std::vector<int>{pane->scheme[0].red, pane->scheme[0].green, pane->scheme[0].blue,
                                pane->scheme[1].red, pane->scheme[2].red, pane->scheme[4].blue}),
              (std::vector<int>{1, 2, 3, 4, 10, 90}))
        << "foreground, background, then the palette's own";

    // A new object takes the colours as it becomes the tenant; one that cannot have them is
    // not taken, and the tenant there was stays.
    uidc_tenant_attrs t{};
    t.mask = 0x4;
    t.classname = ui_string{const_cast<char *>("Quendal.Pane"), -1, 0};
    uidc_tenant *h = nullptr;
    c->palette = empty;
    // The new pane is made and given up again; the container must not have let go of the old one
    // before knowing that the new one can have its colours.
    EXPECT_EQ(uidctc(cx, v, &t, &h), 1);
    EXPECT_EQ(c->tenant->ole, static_cast<IOleObject *>(pane));
    c->palette = palette;
    ASSERT_EQ(uidctc(cx, v, &t, &h), 0);
    ASSERT_NE(Pane::last, pane);
    EXPECT_EQ(Pane::last->trail.rfind("scheme ", 0), 0u) << Pane::last->trail;
    EXPECT_EQ(Pane::last->scheme.size(), 5u);
    // The container holds the bare handle, so it is cleared before the palettes are deleted;
    // otherwise the view's destruction could still meet a deleted one.
    c->palette = nullptr;
    win_palette_delete(palette);
    win_palette_delete(empty);
    destroy(v);
}

// A verb is given the tenant's site, the view's window and the tenant's place in HIMETRIC, with
// the pointer let go and the wait cursor up while it runs; an object that waits for its
// extent and does not run yet is started hidden first, so that it can take it.
TEST_F(Activation, AVerbRunsWithItsSiteAndPlaceAndAnObjectNotRunningIsStartedForItsExtent)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    // 96 by 48 pixels is 2540 by 1270 HIMETRIC, which is what both the extent and the verb's
    // position are checked against.
    c->tenant->width = 96;
    c->tenant->height = 48;
    c->tenant->extent_pending = true;
    pane->running = false;
    pane->verbs.clear();
    win_set_capture(c->window);
    win_cursor *arrow = win_system_cursor(WIN_CURSOR_ARROW);
    win_set_cursor(arrow);

    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_PRIMARY), 0);
    // The hidden start comes from run_verb_steps: the pane is not running, so it gets
    // OLEIVERB_HIDE, which sets it running, then its extent, then the verb asked for.
    EXPECT_EQ(pane->verbs, (std::vector<int32_t>{OLEIVERB_HIDE, OLEIVERB_PRIMARY}));
    EXPECT_EQ(pane->extent_w, 2540);
    EXPECT_EQ(pane->extent_h, 1270);
    EXPECT_FALSE(c->tenant->extent_pending);
    EXPECT_EQ(pane->verb_site, kestrum_client_site(c->tenant));
    EXPECT_EQ(pane->verb_index, 0);
    EXPECT_EQ(pane->verb_window, c->window);
    EXPECT_EQ((std::vector<int32_t>{pane->verb_position.left, pane->verb_position.top, pane->verb_position.right,
                                    pane->verb_position.bottom}),
              (std::vector<int32_t>{0, 0, 2540, 1270}));
    EXPECT_EQ(pane->verb_cursor, win_system_cursor(WIN_CURSOR_WAIT));
    EXPECT_EQ(win_get_cursor(), arrow);
    EXPECT_EQ(win_get_capture(), nullptr);

    // Running now, it is sized at the next verb without being started again.
    c->tenant->width = 192;
    c->tenant->extent_pending = true;
    pane->verbs.clear();
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_PRIMARY), 0);
    EXPECT_EQ(pane->verbs, (std::vector<int32_t>{OLEIVERB_PRIMARY}));
    EXPECT_EQ(pane->extent_w, 5080);
    destroy(v);
}

TEST_F(Activation, TheControlSiteAnswersAmbientsCoordinatesAndLocks)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    IOleControlSite *site = pane->ask<IOleControlSite>(IID_IOleControlSite);
    ASSERT_NE(site, nullptr);
    win_point_l h{25, 25};
    win_point_f p{};
    // The two directions are not exact inverses: 25 comes out as 2.0, its half lost, while 2.5
    // goes back to 25. The sign of y turns round both ways.
    EXPECT_EQ(site->TransformCoords(&h, &p, XFORMCOORDS_HIMETRICTOCONTAINER), S_OK);
    EXPECT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, -2.0f);
    p = win_point_f{2.5f, -2.5f};
    h = win_point_l{};
    EXPECT_EQ(site->TransformCoords(&h, &p, 0), S_OK);
    EXPECT_EQ(h.x, 25);
    EXPECT_EQ(h.y, 25);
    EXPECT_EQ(site->TransformCoords(nullptr, &p, 0), E_POINTER);

    IDispatch *ambient = pane->ask<IDispatch>(IID_IDispatch);
    ASSERT_NE(ambient, nullptr);
    const IID none{};
    // For each ambient property the expected result, type and value. The type is checked for
    // refused properties too, so the site has to fill in the variant even when it answers
    // DISP_E_MEMBERNOTFOUND.
    struct row {
        DISPID id;
        HRESULT result;
        VARTYPE type;
        int32_t value;
    } rows[] = {{-706, DISP_E_MEMBERNOTFOUND, VT_BOOL, 0}, {-707, DISP_E_MEMBERNOTFOUND, VT_BOOL, 0},
                {-715, DISP_E_MEMBERNOTFOUND, VT_BOOL, 0}, {-705, S_OK, VT_I4, 1024},
                {-709, S_OK, VT_BOOL, 1},                  {-703, DISP_E_MEMBERNOTFOUND, VT_BOOL, 0}};
    for (const row &r : rows) {
        VARIANT out;
        EXPECT_EQ(ambient->Invoke(r.id, none, 0, DISPATCH_PROPERTYGET, nullptr, &out, nullptr, nullptr), r.result)
            << r.id;
        EXPECT_EQ(out.vt, r.type) << r.id;
        if (r.result == S_OK) {
            EXPECT_EQ(r.type == VT_I4 ? out.lVal : out.boolVal, r.value) << r.id;
        }
    }
    VARIANT name;
    ASSERT_EQ(ambient->Invoke(-702, none, 0, DISPATCH_PROPERTYGET, nullptr, &name, nullptr, nullptr), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    // A missing name is answered with S_OK and an empty string, not as a missing property, unlike
    // the font.
    EXPECT_EQ(SysStringLen(name.bstrVal), 0u) << "no display name: an empty string";
    VariantClear(&name);
    EXPECT_EQ(ambient->Invoke(-705, none, 0, DISPATCH_METHOD, nullptr, &name, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << "only reading";
    ambient->Release();

    // A deactivation asked while the control holds the object active waits for the last unlock.
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_INPLACEACTIVATE), 0);
    // Locks are counted: with two held, the first unlock still leaves one, so the pending
    // deactivation is carried out by the second.
    site->LockInPlaceActive(1);
    site->LockInPlaceActive(1);
    kestrum_deactivate(c->tenant);
    EXPECT_FALSE(log.has(4219));
    EXPECT_TRUE(c->tenant->deactivate_pending);
    site->LockInPlaceActive(0);
    EXPECT_FALSE(log.has(4219));
    site->LockInPlaceActive(0);
    EXPECT_TRUE(log.has(4219));
    site->Release();
    pane->frame->Release();
    pane->document->Release();
    destroy(v);
}

TEST_F(Activation, ControlEventsAndPropertyChangesReachTheView)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    EXPECT_EQ(c->tenant->event_iid, pane_events) << "found through the class's type information";
    ASSERT_NE(pane->events.sink_, nullptr);
    ASSERT_NE(pane->properties.sink_, nullptr);
    auto *events = static_cast<IDispatch *>(pane->events.sink_);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = 42;
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    const IID none{};
    EXPECT_EQ(events->Invoke(3, none, 0, DISPATCH_PROPERTYGET, &parameters, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(events->Invoke(3, none, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr), S_OK);
    EXPECT_TRUE(log.has(4224));
    EXPECT_EQ(log.event_id, 3u);
    EXPECT_EQ(log.event_count, 1u);
    EXPECT_EQ(log.first_argument, 42);

    auto *properties = static_cast<IPropertyNotifySink *>(pane->properties.sink_);
    log.refuse_edit = 1;
    EXPECT_EQ(properties->OnRequestEdit(5), S_FALSE);
    // A refused edit will not happen, so no earlier value is stored; otherwise a stale one would
    // be left for the next change.
    EXPECT_EQ(c->value_before_edit, nullptr);
    log.refuse_edit = 0;
    EXPECT_EQ(properties->OnRequestEdit(5), S_OK);
    ASSERT_NE(c->value_before_edit, nullptr) << "the value before the edit is kept";
    EXPECT_EQ(properties->OnChanged(5), S_OK);
    EXPECT_TRUE(log.has(4225));
    // The kept value lives from the request to the change, and OnChanged gives it up.
    EXPECT_EQ(c->value_before_edit, nullptr);

    // Freeing the tenant breaks both connections while the object is still held.
    pane->AddRef();
    // The reference taken just before keeps the pane readable once the tenant has let go of it;
    // without it the checks that follow would read a deleted object.
    ASSERT_EQ(uidctd(cx, c->handle), 0);
    EXPECT_EQ(pane->events.sink_, nullptr);
    EXPECT_EQ(pane->properties.sink_, nullptr);
    // kestrum_drop_sites sets the client site to null, so the pane no longer points at freed
    // sites.
    EXPECT_EQ(pane->site(), nullptr);
    static_cast<IOleObject *>(pane)->Release();
    destroy(v);
}

TEST_F(Activation, SizingStyles3And4SizeTheViewToTheObject)
{
    for (int16_t style : {1, 3, 4}) {
        Log log;
        ui_view *v = pane_view(&log, 0, 3, style);
        kestrum_container *c = container(v);
        // Style 1 measures the object but leaves the view at its 100 by 100; styles 3 and 4 bring
        // the view to the object's 96 by 48.
        kestrum_size_tenant(c->tenant);
        // The pane is 2540 by 1270 HIMETRIC: 96 by 48 pixels.
        EXPECT_EQ(c->tenant->width, 96) << style;
        EXPECT_EQ(c->tenant->height, 48) << style;
        ui_view_attrs size{};
        size.mask = 0x10;
        uivwg(cx, v, &size);
        EXPECT_EQ(size.width, style == 1 ? 100 : 96) << style;
        EXPECT_EQ(size.height, style == 1 ? 100 : 48) << style;
        destroy(v);
    }
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// A pattern resource of the program's module fills the view, laid from its screen origin:
// ones white, zeros in the foreground colour; "solid" without its colour looks for a
// resource of that name too and, without one, fills with the background colour.
TEST_F(Container, APatternResourceFillsTheViewFromItsScreenOrigin)
{
    ui_colour red{};
    red.mask = UICLA_RGB;
    red.red = 0xFFFF;
    int32_t index = 0;
    ASSERT_EQ(uicoad(cx, uiwngp(cx, window), &red, &index), 0);
    void *handles[3] = {};
    ui0mgns(cx, handles);
    const auto instance = uint32_t(reinterpret_cast<uintptr_t>(handles[0]));
    // 2 by 2, rows padded to 16 bits: 10 and 01.
    const uint8_t checks[] = {2, 0, 2, 0, 0x80, 0x00, 0x40, 0x00};
    win_module_add_data(instance, "APIPATTERN", "Checks", checks, sizeof checks);

    // The first view tests a name with no resource behind it, the second a name that has one;
    // "checks" finds "Checks", so the case of the letters does not matter.
    struct row {
        const char *pattern;
        bool checked;
    } rows[] = {{"solid", false}, {"checks", true}};
    std::vector<ui_view *> made;
    int16_t x = 5;
    for (const row &r : rows) {
        ui_view_attrs g{};
        g.mask = 0x4 | 0x10 | 0x4000 | 0x10000;
        g.x = x;
        g.y = 7;
        g.width = 12;
        g.height = 10;
        // The views are 12 wide, so steps of 21 keep them apart: the first starts at 5, the second
        // at 26.
        x = int16_t(x + 21);
        g.foreground = r.checked ? index : 0;
        g.pattern = ui_string{const_cast<char *>(r.pattern), -1, 0};
        if (!r.checked) {
            g.mask |= 0x8000;
            g.background = index;
        }
        uidc_attrs a{};
        ui_view *v = uidcc(cx, uiwnzContentView(window), &g, &a);
        ASSERT_NE(v, nullptr);
        views.push_back(v);
        made.push_back(v);
        uivwmp(cx, v);
    }
    uiwnsh(cx, window);
    for (ui_view *v : made) uivwad(cx, v, nullptr);
    pump();
    for (size_t i = 0; i < made.size(); ++i) {
        const row &r = rows[i];
        ui_point origin{0, 0}, screen{};
        uivwtd(cx, made[i], &origin, &screen);
        auto *system = static_cast<win_window *>(ui0mgwh(cx, window));
        int left = 0, top = 0;
        win_client_to_screen(system, &left, &top);
        const win_dc *raster = win_window_raster(system);
        // The pattern is laid from the screen origin, so its phase in a view follows from the
        // view's screen position; the raster is read in client coordinates, hence the subtraction
        // of the client origin.
        const int x0 = screen.x - left, y0 = screen.y - top, ox = screen.x % 8, oy = screen.y % 8;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                // % may give a negative result in C++: with x 0 and ox 5, -5 % 2 is -1, and adding
                // 2 before the second % gives 1, the right phase.
                const int px = ((x - ox) % 2 + 2) % 2, py = ((y - oy) % 2 + 2) % 2;
                // Red is the lowest byte of a colour, so 0x0000FF is the red used as foreground in
                // one view and as background in the other.
                const uint32_t want = r.checked && px == py ? 0xFFFFFFu : 0x0000FFu;
                ASSERT_EQ(win_dc_get_pixel(raster, x0 + x, y0 + y), want) << r.pattern << " at " << x << "," << y;
            }
    }
    win_module_clear_texts(instance);
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// A compound file holding a sketch that can be linked to.
std::string sketch_file(TemporaryFolder &folder, const char *name)
{
    const std::string path = folder.file(name);
    IStorage *file = nullptr;
    EXPECT_EQ(win_stg_create_docfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &file), S_OK);
    IUnknown *object = nullptr;
    EXPECT_EQ(win_ole_create(sketch_link_class, file, &object), S_OK);
    IPersistStorage *persist = nullptr;
    object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&persist));
    win_ole_save(persist, file, 1);
    persist->Release();
    object->Release();
    // Released last: the file was created for exclusive use, and a link could not open the path
    // while it is still held.
    file->Release();
    return path;
}

std::string source_of(kestrum_tenant *t)
{
    // An object without IOleLink gives an empty string, which is how the tests see that a broken
    // link is no link any more.
    IOleLink *link = nullptr;
    std::string source;
    if (SUCCEEDED(t->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link)))) {
        link->GetSourceDisplayName(&source);
        link->Release();
    }
    return source;
}

TEST_F(Container, TheLinksDialogChangesUpdatesAndBreaksALink)
{
    ui_view *v = view();
    kestrum_container *c = container(v);
    const std::string first = sketch_file(folder, "first.sk"), second = sketch_file(folder, "second.sk");
    // The pop-up's Insert Object, answered with a link.
    win_script_dialog_text(("link " + first).c_str());
    // The answer is given beforehand because the command runs the dialog to its end before it
    // returns.
    kestrum_run_command(c, 208);
    ASSERT_NE(c->tenant, nullptr);
    ASSERT_EQ(c->tenant->kind, TENANT_LINK);
    uidc_tenant *h = nullptr;
    uidcgt(cx, v, &h);
    c->modified = false;
    // No answer was scripted this time, which counts as cancelling: the result is still 0, and the
    // tenant is untouched.
    EXPECT_EQ(uidctel(cx, h), 0) << "cancelled";
    EXPECT_FALSE(c->modified);

    win_script_dialog_text(("source " + second).c_str());
    ASSERT_EQ(uidctel(cx, h), 0);
    EXPECT_EQ(source_of(c->tenant), second);
    EXPECT_TRUE(c->tenant->link_valid) << "the file names a class";
    EXPECT_TRUE(c->modified);
    win_script_dialog_text(("source " + folder.file("missing.sk")).c_str());
    ASSERT_EQ(uidctel(cx, h), 0);
    // A source that is not there is taken all the same and the call succeeds; only link_valid
    // tells that the file could not be found.
    EXPECT_FALSE(c->tenant->link_valid);

    auto *sketch = static_cast<Sketch *>(static_cast<IOleObject *>(c->tenant->ole));
    // An update of a sketch that is up to date is not counted, so it is made stale before the
    // dialog asks for one.
    sketch->stale = true;
    const int updates = Sketch::updates;
    win_script_dialog_text("manual;update");
    ASSERT_EQ(uidctel(cx, h), 0);
    EXPECT_EQ(Sketch::updates, updates + 1);
    uint32_t options = 0;
    IOleLink *link = nullptr;
    c->tenant->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link));
    link->GetUpdateOptions(&options);
    link->Release();
    // 3 is OLEUPDATE_ONCALL, which the manual choice of the dialog stands for.
    EXPECT_EQ(options, 3u);

    // The pop-up's Links command, breaking the link: the tenant is a picture from then on.
    win_script_dialog_text("break");
    kestrum_run_command(c, 205);
    EXPECT_EQ(c->tenant->kind, TENANT_STATIC);
    // The object behind the tenant is no longer a link, so source_of finds no IOleLink to ask.
    EXPECT_EQ(source_of(c->tenant), "");
    EXPECT_EQ(uidctcn(cx, h), 1) << "a picture is not converted";
    destroy(v);
}

TEST_F(Container, AGroupUpdatesItsAutomaticLinksAndOffersTheLinksDialog)
{
    ui_view *a = view(), *b = view();
    const std::string path = sketch_file(folder, "shared.sk");
    for (ui_view *v : {a, b}) {
        win_script_dialog_text(("link " + path).c_str());
        ASSERT_EQ(uidcit(cx, v), 0);
        ASSERT_EQ(container(v)->tenant->kind, TENANT_LINK);
        // Both links are made stale, so that the count tells which of them the group really
        // updated.
        static_cast<Sketch *>(static_cast<IOleObject *>(container(v)->tenant->ole))->stale = true;
    }
    // b's link is updated only when asked.
    IOleLink *link = nullptr;
    container(b)->tenant->object->QueryInterface(IID_IOleLink, reinterpret_cast<void **>(&link));
    // With OLEUPDATE_ONCALL set, the group's update has to pass this link over although it is
    // stale.
    link->SetUpdateOptions(3);
    link->Release();
    kestrum_group *g = nullptr;
    uidc_group_attrs attrs{};
    attrs.mask = 0x1 | 0x2;
    attrs.window = window;
    ui_view *members[] = {a, b};
    attrs.itemcnt = 2;
    attrs.itemarr = members;
    ASSERT_EQ(uidcpc(cx, &attrs, &g), 0);
    const int updates = Sketch::updates;
    ASSERT_EQ(uidcpul(cx, g), 0);
    EXPECT_EQ(Sketch::updates, updates + 1) << "only the automatic link";
    // The links dialog of the group works on its first link.
    win_script_dialog_text("update");
    ASSERT_EQ(uidcpel(cx, g), 0);
    // The dialog updates a, which the group has just brought up to date, so the count stays; b is
    // still stale, and a higher count would show that the dialog worked on the wrong link.
    EXPECT_EQ(Sketch::updates, updates + 1) << "the first link is up to date already";
    uidcpd(cx, g);
}

TEST_F(Container, ConvertShowsAnotherAspectOrChangesTheClass)
{
    // Registered here because this test uses the plain Container fixture, which does not register
    // the pane; the static factory stays alive until the class is revoked.
    static PaneFactory panes;
    win_co_register_class(pane_class, "Quendal.Pane", &panes);
    ui_view *v = view();
    kestrum_container *c = container(v);
    win_script_dialog_text("new Quendal.Sketch");
    ASSERT_EQ(uidcit(cx, v), 0);
    uidc_tenant *h = nullptr;
    uidcgt(cx, v, &h);
    EXPECT_EQ(uidctcn(cx, h), 0) << "cancelled";
    EXPECT_EQ(c->tenant->format.aspect, 1u);
    win_script_dialog_text("icon");
    ASSERT_EQ(uidctcn(cx, h), 0);
    EXPECT_EQ(c->tenant->format.aspect, uint32_t(DVASPECT_ICON));
    EXPECT_EQ(c->tenant->display_state, 2);
    win_script_dialog_text("content");
    kestrum_run_command(c, 210);
    EXPECT_EQ(c->tenant->format.aspect, 1u);

    win_script_dialog_text("convert Quendal.Pane");
    ASSERT_EQ(uidctcn(cx, h), 0);
    CLSID now{};
    // The class is checked in two places: the living object and its storage below. If they
    // differed, loading the saved object would bring back the old class.
    c->tenant->ole->GetUserClassID(&now);
    EXPECT_EQ(now, pane_class);
    ASSERT_NE(Pane::last, nullptr);
    EXPECT_EQ(Pane::last->site(), kestrum_client_site(c->tenant)) << "the new object is hooked up";
    CLSID stored{};
    win_read_class_stg(c->tenant->object_storage, &stored);
    EXPECT_EQ(stored, pane_class);
    EXPECT_TRUE(c->modified);
    destroy(v);
    win_co_revoke_class(pane_class);
}

// Without a scripted answer the Convert pop-up command is the Convert dialog: the pane,
// registered on this machine as converting sketches, is chosen in its list, and OK gives the
// object the pane's class.
TEST_F(Container, TheConvertDialogOffersTheRegisteredClassesThatConvertTheObject)
{
    // The registry is kept in the test's temporary folder, so the classes registered here do not
    // reach the machine's own.
    setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    const std::string reg = folder.str() + "/pane.reg";
    // Under the pane's key, Conversion\Readwritable\Main lists the formats it can take over; the
    // sketch's class stands there, and that entry is what puts the pane in the dialog's list.
    std::ofstream(reg) << "REGEDIT4\n[HKEY_CLASSES_ROOT\\CLSID\\" << ole_guid_text(sketch_class)
                       << "]\n@=\"Quendal Sketch\"\n[HKEY_CLASSES_ROOT\\CLSID\\" << ole_guid_text(pane_class)
                       << "]\n@=\"Quendal Pane\"\n[HKEY_CLASSES_ROOT\\CLSID\\" << ole_guid_text(pane_class)
                       << "\\Conversion\\Readwritable\\Main]\n@=\"" << ole_guid_text(sketch_class) << "\"\n";
    ASSERT_EQ(ole_register_file(reg.c_str()), 0);
    static PaneFactory panes;
    win_co_register_class(pane_class, "Quendal.Pane", &panes);
    ui_view *v = view();
    kestrum_container *c = container(v);
    win_script_dialog_text("new Quendal.Sketch");
    ASSERT_EQ(uidcit(cx, v), 0);
    // The pane is the list's second line.
    win_dialog_script_mouse(OLEUI_CONVERT_LIST, 10, 20, 0);
    // Both actions are queued before the command, which does not return until the dialog is
    // closed.
    win_dialog_script_click(WIN_IDOK);
    kestrum_run_command(c, 210);
    // Nothing left over means that the dialog did appear and took both actions; a silent
    // conversion would leave them waiting.
    EXPECT_EQ(win_dialog_script_pending(), 0);
    CLSID stored{};
    win_read_class_stg(c->tenant->object_storage, &stored);
    EXPECT_EQ(stored, pane_class);
    EXPECT_TRUE(c->modified);
    destroy(v);
    win_co_revoke_class(pane_class);
    unsetenv("QUENDAL_REGISTRY_DIR");
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// The drag loop's steps: one per call of the idle hook while the drag runs.
struct DragScript {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    static int idle(void *data)
    {
        auto *self = static_cast<DragScript *>(data);
        // Past the last step the hook does nothing and returns 0, so next never goes beyond the
        // number of steps.
        if (self->next >= self->steps.size()) return 0;
        self->steps[self->next++]();
        return 1;
    }
};

TEST_F(Container, ATenantDraggedToAnotherViewMovesThere)
{
    ui_view_attrs left{}, right{};
    left.mask = right.mask = 0x4 | 0x10;
    left.x = 0;
    right.x = 150;
    left.y = right.y = 0;
    left.width = right.width = 100;
    left.height = right.height = 80;
    uidc_attrs none{};
    // The two views are 100 wide and start at 0 and 150, so the drop point in the second cannot
    // fall in the first.
    ui_view *a = uidcc(cx, uiwnzContentView(window), &left, &none);
    ui_view *b = uidcc(cx, uiwnzContentView(window), &right, &none);
    ASSERT_TRUE(a && b);
    views.push_back(a);
    views.push_back(b);
    uivwmp(cx, a);
    uivwmp(cx, b);
    uiwnsh(cx, window);
    pump();
    win_script_dialog_text("new Quendal.Sketch");
    ASSERT_EQ(uidcit(cx, a), 0);
    ASSERT_NE(container(a)->tenant, nullptr);

    auto *system = static_cast<win_window *>(ui0mgwh(cx, window));
    // Mouse input wants the client coordinates of the system window, so a point of a view goes by
    // way of the screen: view to screen, then screen to client.
    auto at = [&](ui_view *v, int x, int y) {
        ui_point point{int16_t(x), int16_t(y)}, screen{};
        uivwtd(cx, v, &point, &screen);
        int cx_ = screen.x, cy_ = screen.y;
        win_screen_to_client(system, &cx_, &cy_);
        return std::pair<int, int>{cx_, cy_};
    };
    DragScript script;
    const auto over = at(b, 20, 20);
    // The steps keep references to over and system, which therefore have to live until the drag is
    // done. The move comes first so that the drag is over the second view before the button goes
    // up.
    script.steps.push_back([&] { win_mouse_input(system, WIN_MOUSEMOVE, over.first, over.second); });
    script.steps.push_back([&] { win_mouse_input(system, WIN_LBUTTONUP, over.first, over.second); });
    win_drag_script_idle(DragScript::idle, &script);
    const auto press = at(a, 10, 10);
    win_mouse_input(system, WIN_LBUTTONDOWN, press.first, press.second);
    // The button is pressed before the drag begins and let go inside it. The call returns only
    // after the scripted steps have run, so the hook can be taken off next.
    ASSERT_EQ(uiddzBeginDrag(cx, a, 10, 10), 1);
    win_drag_script_idle(nullptr, nullptr);
    pump();
    ASSERT_NE(container(b)->tenant, nullptr) << "the object arrived";
    EXPECT_EQ(container(b)->tenant->kind, TENANT_EMBEDDED);
    CLSID clsid{};
    container(b)->tenant->ole->GetUserClassID(&clsid);
    EXPECT_EQ(clsid, sketch_class);
    EXPECT_EQ(container(a)->tenant, nullptr) << "moved, not copied";
}

// The view's own window: of the class "ui23Olecntr_W32" with the view's procedure in front,
// the container object's window; the class lives while views do, and a view the generic
// creation gives up on leaves nothing behind.
TEST_F(Container, TheViewsWindowIsItsOwnAndItsClassLivesWhileViewsDo)
{
    constexpr const char *name = "ui23Olecntr_W32";
    EXPECT_EQ(win_class_info(name, nullptr), 0) << "no view yet";
    ui_view *a = view();
    win_window *system = uivwzSystemWindow(a);
    ASSERT_NE(system, nullptr);
    EXPECT_STREQ(win_get_class(system), name);
    EXPECT_EQ(win_get_proc(system), uidczMswWndProc);
    EXPECT_EQ(container(a)->window, system) << "the container object's window is the view's";
    EXPECT_EQ(win_parent(system), uiwnzSystemWindow(window)) << "the content view has no window of its own";
    int x = 0, y = 0, w = 0, h = 0;
    win_get_rect(system, &x, &y, &w, &h);
    EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({100, 100}));
    ui_view *b = view();
    destroy(a);
    EXPECT_EQ(win_is_window(system), 0);
    // The class is counted by views: destroying a leaves b using it, and the class goes with b.
    EXPECT_EQ(win_class_info(name, nullptr), 1) << "one view is left";
    destroy(b);
    EXPECT_EQ(win_class_info(name, nullptr), 0) << "the last view took the class with it";
    ui_view *c = view();
    win_proc procedure = nullptr;
    EXPECT_EQ(win_class_info(name, &procedure), 1) << "the next view registers it again";
    EXPECT_EQ(procedure, uidczMswWndProc);
    destroy(c);

    // The generic creation's own window refused: no view, the class gone again, nothing freed twice.
    win_refuse_creations(1);
    uidc_attrs none{};
    // A class registered for this view has to be taken back when the window is refused; otherwise
    // the check below would find it without a view.
    EXPECT_EQ(uidcc(cx, uiwnzContentView(window), nullptr, &none), nullptr);
    win_refuse_creations(0);
    pump();
    EXPECT_EQ(win_class_info(name, nullptr), 0);
    // A view refused for its attributes is counted out once it is gone.
    uidc_attrs bad{};
    // The attribute is refused when the view already counts. If its end were not counted, or
    // counted twice, the class would linger or go at the wrong moment for the view d after it.
    bad.mask = 0x10000;
    bad.textalign = 6;
    EXPECT_EQ(uidcc(cx, uiwnzContentView(window), nullptr, &bad), nullptr);
    pump();
    EXPECT_EQ(win_class_info(name, nullptr), 0);
    ui_view *d = view();
    destroy(d);
    EXPECT_EQ(win_class_info(name, nullptr), 0) << "counted right: the last view still takes the class";
}

// An object active in place as its frame and document window know it.
class ActiveObject final : public IOleInPlaceActiveObject {
public:
    // Made on the stack by the tests: Release counts but never deletes. Whoever still holds a
    // pointer must be made to drop it before the test function ends.
    HRESULT QueryInterface(const IID &, void **out) override
    {
        *out = this;
        ++refs_;
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override { return --refs_; }
    HRESULT GetWindow(win_window **out) override
    {
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT ContextSensitiveHelp(int32_t) override { return S_OK; }
    HRESULT OnFrameWindowActivate(int32_t active) override
    {
        activations.push_back(active);
        return S_OK;
    }
    HRESULT ResizeBorder(const win_ole_rect *rect, IOleInPlaceUIWindow *through, int32_t frame) override
    {
        // The four edges and the frame flag go in one entry, so that a single comparison covers
        // them. The window is asked through the interface that came with the call, which shows
        // whose border it is.
        borders.push_back({rect->left, rect->top, rect->right, rect->bottom, frame});
        win_window *w = nullptr;
        through->GetWindow(&w);
        border_windows.push_back(w);
        return S_OK;
    }
    std::vector<int32_t> activations;
    std::vector<std::vector<int32_t>> borders;
    std::vector<win_window *> border_windows;

private:
    uint32_t refs_ = 1;
};

// Each message the view's window procedure takes in hand, sent to the view's window: what
// the container does with it, and what it leaves to the toolkit and the application.
TEST_F(Activation, TheViewsWindowProcedureHandlesEachMessageItTakes)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    win_window *system = uivwzSystemWindow(v);
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_INPLACEACTIVATE), 0);
    ASSERT_NE(pane->document, nullptr);
    ActiveObject active;
    // active lives in this function, so the row that deletes the object also takes it back from
    // the document window.
    ASSERT_EQ(pane->document->SetActiveObject(&active, u"Pane"), S_OK);
    win_window *document_window = uiwnzSystemWindow(window);
    int dw = 0, dh = 0;
    win_get_rect(document_window, nullptr, nullptr, &dw, &dh);
    ui_palette *palette = uiwngp(cx, window);
    ASSERT_NE(palette, nullptr);
    // The palette is built first, so that its handle exists and can be compared with what a paint
    // gives the container.
    ASSERT_EQ(uicpzBuild(cx, palette), 0);
    win_palette *handle = uicpzPaletteHandle(cx, palette);

    auto set_style = [&](uint32_t mask, int16_t value) {
        uidc_attrs a{};
        a.mask = mask;
        // Both fields get the value but only the one named by the mask is taken: 0x2 for the
        // activation style, 0x2000 for the in-place style.
        a.activationstyle = a.inplacestyle = value;
        ASSERT_EQ(uidcs(cx, v, &a), 0);
    };
    // Figures carried from one check to a later one, which is one reason why the rows have to run
    // in the order they stand.
    size_t verbs_run = 0;
    int rect_calls = 0;
    const auto clicks = [&] { return std::count(log.events.begin(), log.events.end(), uint32_t(UIEV_BUTTON_DOWN)); };
    struct row {
        const char *what;
        std::function<void()> before;
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
        std::function<void()> check;
    };
    // The rows share one view and build on each other: the activation style set in the third holds
    // from there on, the border row without style bit 0x1 relies on the one resize before it, and
    // the last row destroys the tenant.
    const std::vector<row> rows = {
        {"a control's Refresh", [] {}, WIN_USER + 50, 0, 0, [&] { EXPECT_EQ(pane->refreshes, 1); }},
        {"a double click under activation style 2 runs verb 0 and no more", [] {}, WIN_LBUTTONDBLCLK, 0, 0x00050005,
         [&] {
             EXPECT_EQ(pane->verbs.back(), 0);
             EXPECT_EQ(clicks(), 0) << "the application hears nothing of it";
             verbs_run = pane->verbs.size();
         }},
        {"under style 1 the click is the application's", [&] { set_style(0x2, 1); }, WIN_LBUTTONDBLCLK, 0, 0x00050005,
         [&] {
             EXPECT_EQ(pane->verbs.size(), verbs_run);
             EXPECT_EQ(clicks(), 1);
         }},
        {"a paint hands the toolkit window's palette to the container and its colours to the tenant", [] {},
         WIN_PAINT, 0, 0,
         [&] {
             EXPECT_EQ(c->palette, handle);
             std::vector<win_palette_entry> own(size_t(win_palette_size(handle)));
             ASSERT_FALSE(own.empty());
             win_palette_get_entries(handle, 0, int(own.size()), own.data());
             ASSERT_EQ(pane->scheme.size(), own.size() + 2) << "the view's two colours come first";
             EXPECT_EQ(std::memcmp(pane->scheme.data() + 2, own.data(), own.size() * sizeof own[0]), 0);
         }},
        {"a resized toolkit window has the active object resize its border (style 3)", [] {}, UIWN_RESIZED, 0,
         reinterpret_cast<intptr_t>(window),
         [&] {
             ASSERT_EQ(active.borders.size(), 1u);
             EXPECT_EQ(active.borders[0], (std::vector<int32_t>{0, 0, dw, dh, 0})) << "through the document window";
             EXPECT_EQ(active.border_windows[0], document_window);
         }},
        {"without style bit 0x1 the border stays", [&] { set_style(0x2000, 2); }, UIWN_RESIZED, 0,
         reinterpret_cast<intptr_t>(window), [&] { EXPECT_EQ(active.borders.size(), 1u); }},
        {"the application's activation reaches the active object", [] {}, WIN_ACTIVATEAPP, 1, 0,
         [&] { EXPECT_EQ(active.activations, std::vector<int32_t>{1}); }},
        {"a move with its size still queued places the object once, with the new size",
         [&] {
             rect_calls = pane->rect_calls;
             // Posted, not sent, so it is still in the queue when the move arrives. The size is
             // packed with the width 50 in the low half and the height 40 in the high half.
             win_post(system, WIN_SIZE, 0, 50 | 40 << 16);
         },
         WIN_MOVE, 0, 7 | 9 << 16,
         [&] {
             EXPECT_EQ(pane->rect_calls, rect_calls + 1);
             // The move gives 7 and 9, the queued size 50 and 40, so the right edge is 57 and the
             // bottom 49. Placing the object first at the old size and then again would raise the
             // count by two.
             EXPECT_EQ(std::vector<int32_t>({pane->rects.left, pane->rects.top, pane->rects.right, pane->rects.bottom}),
                       std::vector<int32_t>({7, 9, 57, 49}));
         }},
        {"the container's own message activates the tenant in place", [] {}, WIN_USER + 20, 0, 0,
         [&] { EXPECT_EQ(pane->verbs.back(), OLEIVERB_INPLACEACTIVATE); }},
        {"Delete Object from the pop-up's command",
         [&] {
             // The pane goes with the tenant: what it holds of the window is given back first.
             pane->document->SetActiveObject(nullptr, nullptr);
             pane->frame->Release();
             pane->document->Release();
         },
         WIN_COMMAND, 207, 0,
         [&] { EXPECT_EQ(c->tenant, nullptr); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        r.before();
        if (r.message == WIN_PAINT) win_invalidate(system);
        // Sent straight to the window; the pump then handles whatever the message left in the
        // queue before the check looks.
        win_send(system, r.message, r.wparam, r.lparam);
        pump();
        r.check();
    }
    destroy(v);
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// The toolkit tells the view whose object is active in place with its user interface up: a
// press in another view of the window deactivates it (deactivation style 1), the window's new
// size has it resize its border, and the application's activation reaches it.
TEST_F(Activation, TheToolkitTellsTheActiveObjectOfPressesElsewhereResizesAndActivation)
{
    Log log;
    ui_view *v = pane_view(&log);
    kestrum_container *c = container(v);
    Pane *pane = Pane::last;
    ui_view_attrs place{};
    place.mask = 0x4 | 0x10;
    place.x = 150;
    place.width = 60;
    place.height = 40;
    ui_view *beside = uivwc(cx, uidnvc(), uiwnzContentView(window), &place, nullptr);
    ASSERT_NE(beside, nullptr);
    uivwmp(cx, beside);
    pump();
    ASSERT_EQ(uidctdv(cx, c->handle, OLEIVERB_UIACTIVATE), 0);
    int up = 0;
    ASSERT_EQ(uiapzGrab(cx, &up), v) << "the view active in place is the toolkit's grab view";
    EXPECT_EQ(up, 1);
    ActiveObject active;
    ASSERT_EQ(pane->document->SetActiveObject(&active, u"Pane"), S_OK);

    ui_window_attrs size{};
    size.mask = 0x20;
    size.width = 320;
    size.height = 260;
    // The size is changed through the toolkit, so the active object hears of it by the toolkit's
    // own path and not by a message the test made up.
    ASSERT_EQ(uiwns(cx, window, &size), 0);
    pump();
    int dw = 0, dh = 0;
    win_get_rect(uiwnzSystemWindow(window), nullptr, nullptr, &dw, &dh);
    ASSERT_FALSE(active.borders.empty());
    // Only the last entry is compared: a resize may have the border laid out more than once.
    EXPECT_EQ(active.borders.back(), (std::vector<int32_t>{0, 0, dw, dh, 0})) << "the window's new client area";

    // The application loses the activation and gets it again, so the object should hear 0 first
    // and 1 last; what comes between is left open.
    win_activate(nullptr);
    win_activate(uiwnzSystemWindow(window));
    pump();
    ASSERT_FALSE(active.activations.empty());
    EXPECT_EQ(active.activations.front(), 0);
    EXPECT_EQ(active.activations.back(), 1);

    auto press_beside = [&] {
        win_window *system = uivwzSystemWindow(beside);
        win_mouse_input(system, WIN_LBUTTONDOWN, 5, 5);
        win_mouse_input(system, WIN_LBUTTONUP, 5, 5);
        pump();
    };
    uidc_attrs style{};
    style.mask = 0x1000;
    // Style 2 comes first because the object survives it; after style 1 there would be nothing
    // active left to test.
    style.deactivationstyle = 2;
    ASSERT_EQ(uidcs(cx, v, &style), 0);
    press_beside();
    EXPECT_EQ(uidctva(cx, c->handle), 1) << "deactivation style 2 keeps the object active";
    style.deactivationstyle = 1;
    ASSERT_EQ(uidcs(cx, v, &style), 0);
    // The press below deactivates the object, so the local active is taken out of the document
    // window before that.
    pane->document->SetActiveObject(nullptr, nullptr);
    press_beside();
    EXPECT_TRUE(log.has(4219));
    EXPECT_EQ(uidctva(cx, c->handle), 0);
    EXPECT_EQ(uiapzGrab(cx, nullptr), nullptr);
    pane->frame->Release();
    pane->document->Release();
    uivwd(cx, beside);
    destroy(v);
}

} // namespace
} // namespace kt
