// Automation of the object layer: objects that expose their methods and properties by name
// through IDispatch, the variants and system strings their calls carry, and the creation of
// an object from its class. No automation server is installed here: only the classes a
// program registers itself (ole_standin_register_class) can be created.
#pragma once

#include <stdint.h>

#include "ole_storage.h"

typedef char16_t OLECHAR;
// A system string: the characters after a 32-bit byte count, NUL-terminated; the pointer is to
// the characters.
typedef OLECHAR *BSTR;
typedef int32_t DISPID;

enum : uint16_t { VT_EMPTY = 0, VT_I4 = 3, VT_R8 = 5, VT_BSTR = 8, VT_DISPATCH = 9, VT_BOOL = 11, VT_UNKNOWN = 13 };
enum : uint16_t { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };
enum : int32_t { DISPID_PROPERTYPUT = -3 };
enum : uint32_t {
    OLE_E_HANDLE = 0x80070006, OLE_DISP_E_EXCEPTION = 0x80020009, OLE_DISP_E_UNKNOWNNAME = 0x80020006,
    OLE_DISP_E_TYPEMISMATCH = 0x80020005, OLE_CO_E_CLASSSTRING = 0x800401F3,
    OLE_LOCALE_SYSTEM_DEFAULT = 0x800,
};

struct IDispatch;
struct VARIANT {
    uint16_t vt;
    uint16_t reserved[3];
    union {
        int32_t lVal;
        double dblVal;
        int16_t boolVal;  // -1 true, 0 false
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
    };
};
static_assert(sizeof(VARIANT) == 16, "a variant is 16 bytes");

struct DISPPARAMS {
    VARIANT *rgvarg;  // the arguments, the last one first
    DISPID *rgdispidNamedArgs;
    uint32_t cArgs;
    uint32_t cNamedArgs;
};

struct EXCEPINFO {
    uint16_t wCode;
    uint16_t wReserved;
    BSTR bstrSource, bstrDescription, bstrHelpFile;
    uint32_t dwHelpContext;
    void *pvReserved;
    void *pfnDeferredFillIn;
    int32_t scode;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(uint32_t *count) = 0;
    virtual HRESULT GetTypeInfo(uint32_t index, uint32_t lcid, void **info) = 0;
    virtual HRESULT GetIDsOfNames(const ole_guid &iid, OLECHAR **names, uint32_t count, uint32_t lcid, DISPID *ids) = 0;
    virtual HRESULT Invoke(DISPID id, const ole_guid &iid, uint32_t lcid, uint16_t flags, DISPPARAMS *params,
                           VARIANT *result, EXCEPINFO *exception, uint32_t *argument_error) = 0;
protected:
    ~IDispatch() = default;
};
extern const ole_guid OLE_IID_DISPATCH, OLE_IID_NULL;

BSTR SysAllocString(const OLECHAR *text);
BSTR SysAllocStringLen(const OLECHAR *text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(BSTR text);

void VariantInit(VARIANT *v);
// Frees a string, releases an object; the variant is empty afterwards.
HRESULT VariantClear(VARIANT *v);
// Converts among VT_I4, VT_R8, VT_BOOL and VT_BSTR (a number's text, "True"/"False" for a
// boolean, a text's number or boolean). dest may be src.
HRESULT VariantChangeType(VARIANT *dest, const VARIANT *src, uint16_t flags, uint16_t vt);

// The class a text names: a class identifier in braces, or a registered programmatic name.
HRESULT CLSIDFromString(const OLECHAR *text, ole_guid *clsid);
// A new object of a registered class, asked for iid; context is accepted as given.
HRESULT CoCreateInstance(const ole_guid &clsid, IUnknown *outer, uint32_t context, const ole_guid &iid, void **out);

// For programs that bring their own classes (tests): a class by name and identifier, whose
// factory makes an object holding one reference.
typedef IUnknown *(*ole_class_factory)(void);
void ole_standin_register_class(const char *name, const ole_guid &clsid, ole_class_factory factory);
