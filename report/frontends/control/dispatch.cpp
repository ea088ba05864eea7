// The thin dispatch shim over CRunnerCtrl: arguments come in as variants and go out as
// variants, a raised status becomes an automation exception whose code is the status, and
// the run events reach every advised sink. The plain class does the work.
#include "com_counted.h"
#include "dispatch.h"

#include <strings.h>

#include <cstring>

// Puts a CRunnerCtrl behind IDispatch. DllGetClassObject hands out one static factory, whose
// CreateInstance makes a RunnerDispatch; a client turns names into ids with GetIDsOfNames and
// passes them to Invoke, which calls the control and packs its answer or its raised error. Run
// events travel the other way, from the control through the RunnerEvents overrides to the
// connection point. Live objects and server locks share the count g_objects, and DllCanUnloadNow
// answers S_OK only when it is zero.
const CLSID CLSID_QuendalReportingControl = {0x5C0B4E61, 0x2A7D, 0x4F3B, {0x9C, 0x1E, 0x7D, 0x3A, 0x10, 0xE2, 0xB4, 0x01}};
const IID IID_DRunner = {0x5C0B4E61, 0x2A7D, 0x4F3B, {0x9C, 0x1E, 0x7D, 0x3A, 0x10, 0xE2, 0xB4, 0x02}};
const IID IID_DRunnerEvents = {0x5C0B4E61, 0x2A7D, 0x4F3B, {0x9C, 0x1E, 0x7D, 0x3A, 0x10, 0xE2, 0xB4, 0x03}};

namespace {

std::atomic<int32_t> g_objects{0};

// Ids 46 to 54 follow straight on from property ids 0 to 45, so Invoke tells the two apart by
// range; -552 is the standard About box id. Each id here needs its case in Invoke, or a name that
// resolves would end in DISP_E_MEMBERNOTFOUND.
const struct {
    const char *name;
    DISPID id;
} kMethods[] = {
    {"RunReport", 46},          {"RunReportSimple", 47},      {"SetDafaults", 48},
    {"GetCommandLine", 49},     {"GetReportStateCode", 50},   {"GetReportStateCodeString", 51},
    {"GetReportStateString", 52}, {"TerminateReport", 53},    {"GetReportOutputName", 54},
    {"AboutBox", -552},
};

class RunnerDispatch final : public com_counted<IDispatch, IConnectionPointContainer, RunnerEvents> {
public:
    RunnerDispatch()
    {
        ++g_objects;
        control_.SetEvents(this);
    }
    ~RunnerDispatch() override
    {
        // The runs stop reaching the sinks before the sinks go.
        control_.SetEvents(nullptr);
        point_.Clear();
        --g_objects;
    }

    // IUnknown is answered through the IDispatch base each time, since two bases carry an IUnknown
    // and COM compares those pointers for identity. The RunnerEvents base serves the control alone
    // and cannot be asked for.
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_DRunner)
            *out = static_cast<IDispatch *>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer *>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(uint32_t *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(uint32_t, LCID, void **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *names, uint32_t count, LCID, DISPID *ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        const std::string name = bstr_to_utf8(names[0]);
        HRESULT result = S_OK;
        ids[0] = DISPID_UNKNOWN;
        // Property names are tried before method names, without regard to case, so "runreport"
        // falls through to the table and gives 46. Id 0 is skipped and cannot be found by name,
        // though Invoke accepts it.
        for (int32_t i = 0; i <= 45 && ids[0] == DISPID_UNKNOWN; ++i)
            if (i != 0 && strcasecmp(name.c_str(), CRunnerCtrl::PropertyName(i)) == 0)
                ids[0] = i;
        for (const auto &m : kMethods)
            if (ids[0] == DISPID_UNKNOWN && strcasecmp(name.c_str(), m.name) == 0)
                ids[0] = m.id;
        if (ids[0] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
        // Further names are argument names, which are not supported: each gets DISPID_UNKNOWN and
        // the call fails, though ids[0] may hold a good id.
        for (uint32_t i = 1; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t flags, DISPPARAMS *p, VARIANT *result, EXCEPINFO *exception,
                   uint32_t *) override
    {
        const uint32_t count = p ? p->cArgs : 0;
        // Automation passes arguments last first, so the first of two sits in rgvarg[1]. The
        // converted copy belongs to the code that asked for it, which must clear it when it holds
        // a string.
        auto argument = [&](uint32_t index, VARTYPE type, VARIANT *out) {  // index 0 = first
            VariantInit(out);
            if (index >= count)
                return DISP_E_BADPARAMCOUNT;
            return VariantChangeType(out, &p->rgvarg[count - 1 - index], 0, type);
        };
        if (result)
            VariantInit(result);
        // Has to come before any other call on the control, because the check after the switch
        // takes a nonzero status as raised by this very call.
        control_.ClearError();
        VARIANT value;
        if (id >= 0 && id <= 45) {
            if (flags & DISPATCH_PROPERTYPUT) {
                const bool text = CRunnerCtrl::IsStringProperty(id);
                if (HRESULT e = argument(0, text ? VT_BSTR : VT_I4, &value))
                    return e;
                if (text)
                    control_.SetString(id, bstr_to_utf8(value.bstrVal).c_str());
                else
                    control_.SetNumber(id, value.lVal);
                VariantClear(&value);
                return S_OK;
            }
            if (!result)
                return S_OK;
            if (CRunnerCtrl::IsStringProperty(id)) {
                result->vt = VT_BSTR;
                result->bstrVal = bstr_from_utf8(control_.GetString(id));
            } else if (is_boolean(id)) {
                // Flags are held as plain numbers, so any nonzero one is turned into VARIANT_TRUE
                // here.
                result->vt = VT_BOOL;
                result->boolVal = control_.GetNumber(id) ? VARIANT_TRUE : VARIANT_FALSE;
            } else {
                result->vt = VT_I4;
                result->lVal = control_.GetNumber(id);
            }
            return S_OK;
        }
        int32_t number = 0;
        std::string text;
        bool is_text = false;
        switch (id) {
        case 46: {
            // The handle goes back only through a first argument that is a by-reference VT_I4;
            // otherwise it is dropped and the run goes ahead. It begins at 0, which is what the
            // caller's variable gets if RunReport sets none.
            int32_t handle = 0;
            number = control_.RunReport(&handle);
            if (count >= 1 && p->rgvarg[count - 1].vt == (VT_I4 | VT_BYREF))
                *p->rgvarg[count - 1].plVal = handle;
            break;
        }
        case 47: number = control_.RunReportSimple(); break;
        case 48: control_.SetDafaults(); return S_OK;
        case 49: text = control_.GetCommandLine(), is_text = true; break;
        case 50:
        case 51:
        case 52:
        case 53:
        case 54: {
            // Ids 50 to 54 share this one number: a run handle, except for 51, where it is a state
            // code.
            if (HRESULT e = argument(0, VT_I4, &value))
                return e;
            const int32_t a = value.lVal;
            if (id == 50)
                number = control_.GetReportStateCode(a);
            else if (id == 51)
                text = control_.GetReportStateCodeString(a), is_text = true;
            else if (id == 52)
                text = control_.GetReportStateString(a), is_text = true;
            else if (id == 53)
                number = control_.TerminateReport(a);
            else
                text = control_.GetReportOutputName(a), is_text = true;
            break;
        }
        case -552: return S_OK;  // the about box has nothing to show without a display
        default: return DISP_E_MEMBERNOTFOUND;
        }
        // A raised error wins over any return value, so result stays empty. A caller without an
        // EXCEPINFO still gets DISP_E_EXCEPTION, just not the status and text.
        if (control_.LastError().status != 0) {
            const ControlError &error = control_.LastError();
            if (exception) {
                std::memset(exception, 0, sizeof *exception);
                exception->scode = static_cast<HRESULT>(error.status);
                exception->bstrDescription = bstr_from_utf8(error.description);
                exception->bstrSource = bstr_from_utf8("Tarvex.QuendalTarvexControl.1");
                exception->dwHelpContext = static_cast<uint32_t>(error.help_context);
            }
            return DISP_E_EXCEPTION;
        }
        if (result) {
            if (is_text) {
                result->vt = VT_BSTR;
                result->bstrVal = bstr_from_utf8(text);
            } else {
                result->vt = VT_I4;
                result->lVal = number;
            }
        }
        return S_OK;
    }
    HRESULT FindConnectionPoint(const IID &iid, IConnectionPoint **out) override
    {
        if (!out)
            return E_POINTER;
        if (!(iid == IID_DRunnerEvents))
            return *out = nullptr, CONNECT_E_NOCONNECTION;
        *out = &point_;
        // The point is a member, so the reference is taken on the whole object, which must outlive
        // the pointer handed out.
        AddRef();
        return S_OK;
    }

    // The first number is the event's id, the list its arguments in order. These run on a run's
    // worker thread, not on the thread that called Invoke.
    void BeforeRunReport(int32_t handle) override { point_.Fire(1, {handle}); }
    void AfterRunReport(int32_t handle, int32_t code) override { point_.Fire(2, {handle, code}); }
    void RunReportProgress(int32_t handle, int32_t code) override { point_.Fire(3, {handle, code}); }

private:
    static bool is_boolean(int32_t id)
    {
        // Both ranges lean on the order of the property enum: 25 to 28 and 33 to 39, besides 14. A
        // property inserted among them would shift which ids read as VT_BOOL.
        return id == kShowParameterForm || (id >= kSetTransactionReadOnly && id <= kDebuggingChecks) ||
               (id >= kTraceLogAll && id <= kTraceLogErrors);
    }

    com_connection_point point_{this, IID_DRunnerEvents};
    CRunnerCtrl control_;  // destroyed first: no run fires into a gone connection point
};

// One static instance serves every caller, so its reference counts are constants and
// QueryInterface takes no reference. It does not count in g_objects; a client holding only the
// factory needs LockServer to keep the module loaded.
class RunnerFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (!(iid == IID_IUnknown || iid == IID_IClassFactory))
            return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown *outer, const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *made = new (std::nothrow) RunnerDispatch;
        if (!made)
            return E_OUTOFMEMORY;
        const HRESULT result = made->QueryInterface(iid, out);
        // Gives up the reference the object was created with. If QueryInterface refused iid, that
        // was the last one and the object goes away, with *out already null.
        made->Release();
        return result;
    }
    HRESULT LockServer(int32_t lock) override
    {
        g_objects += lock ? 1 : -1;
        return S_OK;
    }
};

RunnerFactory g_factory;

} // namespace

extern "C" HRESULT DllGetClassObject(const CLSID &clsid, const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(clsid == CLSID_QuendalReportingControl))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT DllCanUnloadNow()
{
    return g_objects.load() == 0 ? S_OK : S_FALSE;
}
