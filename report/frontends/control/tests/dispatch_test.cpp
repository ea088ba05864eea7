// The control as a container drives it: made by its class factory, properties set and read
// by the ids GetIDsOfNames gives, methods invoked with variants, a raised status seen as an
// automation exception, the run events heard by an advised sink; and its registration.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "dispatch.h"
#include "registry.h"
#include "temporary_folder.h"

namespace {

// Records each event as its id and arguments. The lock and condition allow events to arrive on
// another thread while the test waits. It lives on the test's stack, so it must be unadvised
// before it goes out of scope.
struct events_sink : IDispatch {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<DISPID, std::vector<int32_t>>> heard;
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        // The events interface is answered with the plain IDispatch pointer, because events arrive
        // through Invoke.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DRunnerEvents) {
            *out = static_cast<IDispatch *>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // Fixed counts: the object's lifetime is that of the test's variable, so a Release never frees
    // it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    // The comma stores 0 first and then yields S_OK as the result.
    HRESULT GetTypeInfoCount(uint32_t *count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(uint32_t, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t, DISPPARAMS *p, VARIANT *, EXCEPINFO *, uint32_t *) override
    {
        std::vector<int32_t> arguments;
        // Automation passes arguments last first, so walking down restores their written order:
        // with cArgs 2 it reads index 1, then 0. The test comes before the decrement, which keeps
        // the unsigned index from wrapping when there are no arguments.
        for (uint32_t i = p->cArgs; i-- > 0;)
            arguments.push_back(p->rgvarg[i].lVal);
        // Taken after the arguments are copied, so the lock covers just the shared list and the
        // wake-up.
        std::lock_guard<std::mutex> hold(lock);
        heard.emplace_back(id, arguments);
        changed.notify_all();
        return S_OK;
    }
    // Waits up to 30 seconds for event 2 and returns false if it does not come. The whole list is
    // searched, so an event heard before the wait began counts as well.
    bool wait_after()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(30), [this] {
            for (auto &h : heard)
                if (h.first == 2)
                    return true;
            return false;
        });
    }
};

DISPID id_of(IDispatch *d, const char *name)
{
    BSTR text = bstr_from_utf8(name);
    const char16_t *names[] = {text};
    // Preset so that a failed lookup comes back as DISPID_UNKNOWN; the call's own result is not
    // looked at.
    DISPID id = DISPID_UNKNOWN;
    d->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    SysFreeString(text);
    return id;
}

HRESULT put_text(IDispatch *d, const char *name, const std::string &value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_from_utf8(value);
    // Automation requires the new value of a property put to be a named argument with this id.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS p{&v, &named, 1, 1};
    const HRESULT result = d->Invoke(id_of(d, name), IID_NULL, 0, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
    // The caller owns the arguments, so the string is freed here once Invoke has returned.
    VariantClear(&v);
    return result;
}

HRESULT call(IDispatch *d, const char *name, std::vector<VARIANT> arguments, VARIANT *result, EXCEPINFO *exception)
{
    // DISPPARAMS wants the last argument first. The vector is taken by value, so the caller's own
    // order is untouched.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS p{arguments.data(), nullptr, static_cast<uint32_t>(arguments.size()), 0};
    return d->Invoke(id_of(d, name), IID_NULL, 0, DISPATCH_METHOD, &p, result, exception, nullptr);
}

IDispatch *make_control()
{
    IClassFactory *factory = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_QuendalReportingControl, IID_IClassFactory, reinterpret_cast<void **>(&factory)),
              S_OK);
    IDispatch *control = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&control)), S_OK);
    // The control outlives its factory; the reference returned below belongs to the caller, who
    // must release it.
    factory->Release();
    return control;
}

TEST(Dispatch, PropertiesMethodsAndErrors)
{
    IDispatch *control = make_control();
    ASSERT_NE(control, nullptr);
    // Names are matched without regard to case: this lower-case form gives an id, and ReportName
    // is used further down.
    EXPECT_EQ(id_of(control, "reportname"), 1);
    EXPECT_EQ(id_of(control, "GetCommandLine"), 49);
    EXPECT_EQ(id_of(control, "NoSuchThing"), DISPID_UNKNOWN);
    EXPECT_EQ(put_text(control, "ReportName", " r "), S_OK);
    EXPECT_EQ(put_text(control, "DatabaseUser", "u"), S_OK);
    VARIANT result;
    ASSERT_EQ(call(control, "GetCommandLine", {}, &result, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(bstr_to_utf8(result.bstrVal), "REPORT='r' USERID='u' PARAMFORM=NO ");
    // The same variant takes every result, so its string must be freed before the next call writes
    // over it.
    VariantClear(&result);
    VARIANT fifty;
    VariantInit(&fifty);
    fifty.vt = VT_I4;
    fifty.lVal = 50;
    ASSERT_EQ(call(control, "GetReportStateCodeString", {fifty}, &result, nullptr), S_OK);
    EXPECT_EQ(bstr_to_utf8(result.bstrVal), "Report run is finished with success.");
    VariantClear(&result);
    // A property read back as a variant of its type.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ASSERT_EQ(control->Invoke(id_of(control, "NonBlockingSQL"), IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    // RunReport with an empty report name: an automation exception carrying the status.
    put_text(control, "ReportName", "");
    int32_t handle = -1;
    VARIANT out;
    VariantInit(&out);
    // An output parameter travels as a pointer to the caller's integer, so the 0 checked below is
    // written straight into handle.
    out.vt = VT_I4 | VT_BYREF;
    out.plVal = &handle;
    EXCEPINFO exception{};
    EXPECT_EQ(call(control, "RunReport", {out}, &result, &exception), DISP_E_EXCEPTION);
    // The field is signed while the status codes are unsigned, hence the cast before comparing.
    EXPECT_EQ(static_cast<uint32_t>(exception.scode), kCtlParMissing);
    EXPECT_EQ(exception.dwHelpContext, 4129u);
    EXPECT_EQ(bstr_to_utf8(exception.bstrDescription).rfind("Can not run report: Values of one", 0), 0u);
    EXPECT_EQ(handle, 0);
    // The strings of a filled EXCEPINFO belong to the caller.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    // The living control keeps the library loaded. Releasing it turns the answer to S_OK, which
    // also shows that make_control left no reference to the factory.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    control->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(Dispatch, SinkHearsTheRunEvents)
{
    TemporaryFolder home("ivelmont-dispatch");
    // Registry calls go to a folder of this test, so the product home entered below does not touch
    // the machine's own.
    setenv("QUENDAL_REGISTRY_DIR", home.file("registry").c_str(), 1);
    mkdir(home.file("registry").c_str(), 0700);
    mkdir(home.file("bin").c_str(), 0700);
    const std::string h = home.str();
    // The size of a string value counts its closing zero, hence the + 1.
    sys_registry_set(SYS_HKEY_LOCAL_MACHINE, "Software\\Quendal\\", "QUENDAL_HOME", SYS_REG_SZ, h.c_str(),
                     static_cast<uint32_t>(h.size() + 1));
    // A script that ends at once with 0 takes the runner's place, so the run succeeds without a
    // real report.
    std::ofstream(home.file("bin/brisolt")) << "#!/bin/sh\nexit 0\n";
    chmod(home.file("bin/brisolt").c_str(), 0700);
    setenv("TVOCX_USE_RUNTIME", "1", 1);
    IDispatch *control = make_control();
    IConnectionPointContainer *container = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container)), S_OK);
    IConnectionPoint *point = nullptr;
    ASSERT_EQ(container->FindConnectionPoint(IID_DRunnerEvents, &point), S_OK);
    events_sink sink;
    uint32_t cookie = 0;
    // Advised before the run starts, or the first event could be lost. The cookie is what Unadvise
    // needs later.
    ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
    put_text(control, "ReportName", "r");
    put_text(control, "DatabaseUser", "u");
    VARIANT result;
    ASSERT_EQ(call(control, "RunReportSimple", {}, &result, nullptr), S_OK);
    // This form returns the handle as its result, where RunReport writes it through a reference.
    const int32_t handle = result.lVal;
    EXPECT_NE(handle, 0);
    // An assertion, because front and back below are undefined on an empty list.
    ASSERT_TRUE(sink.wait_after());
    EXPECT_EQ(sink.heard.front(), (std::pair<DISPID, std::vector<int32_t>>{1, {handle}}));
    // The last event carries the handle and the state 50, the code for a run finished with
    // success.
    EXPECT_EQ(sink.heard.back(), (std::pair<DISPID, std::vector<int32_t>>{2, {handle, 50}}));
    // Disconnects the sink while it still exists; the control would otherwise keep a pointer into
    // this stack frame.
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    point->Release();
    container->Release();
    control->Release();
    unsetenv("TVOCX_USE_RUNTIME");
}

TEST(Registration, ClassesAndTypeLibraryInTheRegistry)
{
    TemporaryFolder folder("ivelmont-registry");
    setenv("QUENDAL_REGISTRY_DIR", folder.str().c_str(), 1);
    // Unregistering from an empty registry reports a failure; after a registration the same call
    // returns 0.
    EXPECT_EQ(DllUnregisterServer(), 0x80040200u);
    EXPECT_EQ(DllRegisterServer(), 0u);
    char text[256] = {};
    uint32_t size = sizeof text;
    ASSERT_EQ(sys_registry_query(SYS_HKEY_CLASSES_ROOT, "Tarvex.QuendalTarvexControl.1\\CLSID", "", nullptr, text,
                                 &size),
              SYS_REGISTRY_OK);
    EXPECT_STREQ(text, "{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B401}");
    // The query writes the length it found into size, so the full capacity is set again before
    // each call.
    size = sizeof text;
    ASSERT_EQ(sys_registry_query(SYS_HKEY_CLASSES_ROOT, "CLSID\\{5C0B4E61-2A7D-4F3B-9C1E-7D3A10E2B401}", "", nullptr,
                                 text, &size),
              SYS_REGISTRY_OK);
    EXPECT_STREQ(text, "Quendal Reporting ActiveX Control");
    EXPECT_EQ(DllUnregisterServer(), 0u);
    size = sizeof text;
    EXPECT_EQ(sys_registry_query(SYS_HKEY_CLASSES_ROOT, "Tarvex.QuendalTarvexControl.1\\CLSID", "", nullptr, text,
                                 &size),
              SYS_REGISTRY_NOT_FOUND);
}

} // namespace
