// The COM stand-in: reference-counted interfaces, the automation types (BSTR, VARIANT,
// DISPPARAMS, EXCEPINFO), IDispatch, class factories and connection points, as a control
// and its container speak them. Texts are 16-bit units, as in a BSTR.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct GUID {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
};
inline bool operator==(const GUID &a, const GUID &b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(a.Data4, a.Data4 + 8, b.Data4);
}
using IID = GUID;
using CLSID = GUID;
using HRESULT = int32_t;
using DISPID = int32_t;
using LCID = uint32_t;

constexpr HRESULT S_OK = 0, S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001), E_NOINTERFACE = static_cast<HRESULT>(0x80004002),
                  E_POINTER = static_cast<HRESULT>(0x80004003), E_FAIL = static_cast<HRESULT>(0x80004005),
                  E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E), E_INVALIDARG = static_cast<HRESULT>(0x80070057),
                  CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111),
                  CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110),
                  DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003),
                  DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005),
                  DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006),
                  DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009),
                  DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000E),
                  DISP_E_UNKNOWNINTERFACE = static_cast<HRESULT>(0x80020001),
                  DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004),
                  DISP_E_NONAMEDARGS = static_cast<HRESULT>(0x80020007),
                  DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008),
                  DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000A),
                  DISP_E_UNKNOWNLCID = static_cast<HRESULT>(0x8002000C),
                  DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000F),
                  CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200),
                  CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202);
inline bool FAILED(HRESULT h) { return h < 0; }
inline bool SUCCEEDED(HRESULT h) { return h >= 0; }

extern const IID IID_IUnknown, IID_IDispatch, IID_IClassFactory, IID_IConnectionPoint,
    IID_IConnectionPointContainer, IID_NULL;

// ---- BSTR: a length-prefixed, zero-terminated text of 16-bit units ----------------------
using BSTR = char16_t *;
BSTR SysAllocString(const char16_t *text);
BSTR SysAllocStringLen(const char16_t *text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);
// Conversions of this stand-in between UTF-8 and a BSTR (characters beyond 16 bits dropped).
BSTR bstr_from_utf8(const std::string &text);
std::string bstr_to_utf8(const char16_t *text);

// ---- VARIANT -------------------------------------------------------------------------------
using VARTYPE = uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7, VT_BSTR = 8,
    VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13, VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000
};
// An automation date: days since 30 December 1899, the time of day as the fraction.
using DATE = double;
constexpr int16_t VARIANT_TRUE = -1, VARIANT_FALSE = 0;
struct IUnknown;
struct IDispatch;
struct VARIANT {
    VARTYPE vt;
    uint16_t reserved1, reserved2, reserved3;
    union {
        int16_t iVal;
        int32_t lVal;
        int16_t boolVal;
        int32_t scode;
        float fltVal;
        double dblVal;
        DATE date;
        int64_t cyVal;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        int32_t *plVal;
        int16_t *piVal;
        int16_t *pboolVal;
        float *pfltVal;
        double *pdblVal;
        DATE *pdate;
        int64_t *pcyVal;
        IUnknown **ppunkVal;
        IDispatch **ppdispVal;
        void *byref;
        BSTR *pbstrVal;
        VARIANT *pvarVal;
    };
};
void VariantInit(VARIANT *v);
HRESULT VariantClear(VARIANT *v);
HRESULT VariantCopy(VARIANT *to, const VARIANT *from);
// Converts to VT_I2, VT_I4, VT_R8, VT_BOOL or VT_BSTR (numbers from texts too);
// DISP_E_TYPEMISMATCH.
HRESULT VariantChangeType(VARIANT *to, const VARIANT *from, uint16_t flags, VARTYPE type);

struct DISPPARAMS {
    VARIANT *rgvarg;  // the arguments, last one first
    DISPID *rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};
struct EXCEPINFO {
    uint16_t wCode, wReserved;
    BSTR bstrSource, bstrDescription, bstrHelpFile;
    uint32_t dwHelpContext;
    void *pvReserved;
    void *pfnDeferredFillIn;
    HRESULT scode;
};
enum : uint16_t { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };
constexpr DISPID DISPID_VALUE = 0, DISPID_UNKNOWN = -1, DISPID_PROPERTYPUT = -3;

// ---- interfaces ----------------------------------------------------------------------------
struct IUnknown {
    virtual HRESULT QueryInterface(const IID &iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(uint32_t *count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, LCID locale, void **info) = 0;
    virtual HRESULT GetIDsOfNames(const IID &iid, const char16_t *const *names, uint32_t count, LCID locale,
                                  DISPID *ids) = 0;
    virtual HRESULT Invoke(DISPID id, const IID &iid, LCID locale, uint16_t flags, DISPPARAMS *parameters,
                           VARIANT *result, EXCEPINFO *exception, uint32_t *argument_error) = 0;

protected:
    ~IDispatch() = default;
};

// Type information of a dispatch interface: its functions and variables, their names,
// identifiers and documentation.
extern const IID IID_ITypeInfo;
struct TYPEATTR {
    uint16_t cFuncs, cVars;
    uint16_t cImplTypes = 0;  // the interfaces a class implements or fires
    GUID guid{};
};
struct ELEMDESC {
    VARTYPE vt;
};
struct FUNCDESC {
    DISPID memid;
    int16_t cParams, cParamsOpt;
    ELEMDESC *lprgelemdescParam;
    uint16_t invkind;
};
struct VARDESC {
    DISPID memid;
    ELEMDESC elemdescVar;
    uint16_t wVarFlags;
};
enum : uint16_t {
    VARFLAG_FBINDABLE = 0x4, VARFLAG_FREQUESTEDIT = 0x8, VARFLAG_FDISPLAYBIND = 0x10, VARFLAG_FDEFAULTBIND = 0x20
};
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802B);
struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR **out) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR *attr) = 0;
    virtual HRESULT GetFuncDesc(uint32_t index, FUNCDESC **out) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC *desc) = 0;
    virtual HRESULT GetVarDesc(uint32_t index, VARDESC **out) = 0;
    virtual void ReleaseVarDesc(VARDESC *desc) = 0;
    // The member's name, then its parameters' names, at most max of them.
    virtual HRESULT GetNames(DISPID id, BSTR *names, uint32_t max, uint32_t *count) = 0;
    virtual HRESULT GetIDsOfNames(const char16_t *const *names, uint32_t count, DISPID *ids) = 0;
    virtual HRESULT GetDocumentation(DISPID id, BSTR *name, BSTR *doc, uint32_t *context, BSTR *help_file) = 0;
    // A class's implemented types: their flags (IMPLTYPEFLAG_*), and the type information
    // each refers to. Interfaces have none.
    virtual HRESULT GetImplTypeFlags(uint32_t, int32_t *) { return TYPE_E_ELEMENTNOTFOUND; }
    virtual HRESULT GetRefTypeOfImplType(uint32_t, uint32_t *) { return TYPE_E_ELEMENTNOTFOUND; }
    virtual HRESULT GetRefTypeInfo(uint32_t, ITypeInfo **) { return TYPE_E_ELEMENTNOTFOUND; }

protected:
    ~ITypeInfo() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown *outer, const IID &iid, void **out) = 0;
    virtual HRESULT LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IConnectionPointContainer;
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID *iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer **out) = 0;
    virtual HRESULT Advise(IUnknown *sink, uint32_t *cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT FindConnectionPoint(const IID &iid, IConnectionPoint **out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// A connection point whose sinks are event dispatch interfaces: Fire calls each one's
// Invoke with the event's id and arguments. It lives inside its container and counts its
// references with it.
class com_connection_point : public IConnectionPoint {
public:
    com_connection_point(IConnectionPointContainer *owner, const IID &events) : owner_(owner), events_(events) {}
    ~com_connection_point();
    HRESULT QueryInterface(const IID &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetConnectionInterface(IID *iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **out) override;
    HRESULT Advise(IUnknown *sink, uint32_t *cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;
    // Calls every sink with 32-bit integer arguments (given first to last).
    void Fire(DISPID id, const std::vector<int32_t> &arguments);
    // Drops every sink.
    void Clear();

private:
    IConnectionPointContainer *owner_;
    IID events_;
    std::mutex lock_;
    std::vector<std::pair<uint32_t, IDispatch *>> sinks_;
    uint32_t next_cookie_ = 1;
};

// ---- Objects by class ----------------------------------------------------------------------
// No class is installed on this machine: a class is known by a braced identifier
// ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") or by a name a program registered with
// com_standin_register_class, and only registered classes make objects.
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3), REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
HRESULT CLSIDFromString(const char16_t *text, CLSID *clsid);
// A new object of a registered class, asked for iid; the context flags are accepted as given.
HRESULT CoCreateInstance(const CLSID &clsid, IUnknown *outer, uint32_t context, const IID &iid, void **out);
// The factory makes an object holding one reference.
using com_class_factory = IUnknown *(*)();
void com_standin_register_class(const char *name, const CLSID &clsid, com_class_factory factory);

// ---- Font objects ---------------------------------------------------------------------------
// The controls runtime's font object, made from a description: its dispatch interface answers
// the font's properties (Name 0 a text, Size 2 a currency of points, Bold 3, Italic 4,
// Underline 5 and Strikethrough 6 booleans, Weight 7 and Charset 8 16-bit integers) and
// takes new values for them.
struct FONTDESC {
    uint32_t cbSizeofstruct;
    const char16_t *lpstrName;
    int64_t cySize;  // points × 10000
    int16_t sWeight, sCharset;
    int32_t fItalic, fUnderline, fStrikethrough;
};
constexpr DISPID DISPID_FONT_NAME = 0, DISPID_FONT_SIZE = 2, DISPID_FONT_BOLD = 3, DISPID_FONT_ITALIC = 4,
                 DISPID_FONT_UNDER = 5, DISPID_FONT_STRIKE = 6, DISPID_FONT_WEIGHT = 7, DISPID_FONT_CHARSET = 8;
// E_POINTER without a description or out; E_INVALIDARG for a description of another size;
// E_NOINTERFACE for an interface other than IUnknown and IDispatch.
HRESULT OleCreateFontIndirect(const FONTDESC *description, const IID &iid, void **out);
