// Automation: system strings, variants and their conversions, and objects made from the
// classes the program registered.
#include "ole_automation.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

const ole_guid OLE_IID_DISPATCH{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const ole_guid OLE_IID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

struct registered_class {
    std::string name;
    ole_guid clsid;
    ole_class_factory factory;
};

std::mutex classes_lock;
std::vector<registered_class> &classes()
{
    static std::vector<registered_class> list;
    return list;
}

std::string narrow(const OLECHAR *text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

BSTR from_ascii(const std::string &text)
{
    std::u16string wide(text.begin(), text.end());
    return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as a class identifier.
bool parse_braced(const std::string &t, ole_guid *out)
{
    unsigned a, b, c, d[8];
    if (t.size() != 38 ||
        std::sscanf(t.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0], &d[1], &d[2], &d[3], &d[4],
                    &d[5], &d[6], &d[7]) != 11)
        return false;
    *out = ole_guid{a, static_cast<uint16_t>(b), static_cast<uint16_t>(c), {}};
    for (int i = 0; i < 8; ++i)
        out->data4[i] = static_cast<uint8_t>(d[i]);
    return true;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR *text, uint32_t length)
{
    auto *block = static_cast<uint8_t *>(std::malloc(4 + (static_cast<size_t>(length) + 1) * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t bytes = length * static_cast<uint32_t>(sizeof(OLECHAR));
    std::memcpy(block, &bytes, 4);
    auto *chars = reinterpret_cast<OLECHAR *>(block + 4);
    if (text)
        std::memcpy(chars, text, length * sizeof(OLECHAR));
    else
        std::memset(chars, 0, length * sizeof(OLECHAR));
    chars[length] = 0;
    return chars;
}

BSTR SysAllocString(const OLECHAR *text)
{
    if (!text)
        return nullptr;
    uint32_t n = 0;
    while (text[n])
        ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<uint8_t *>(text) - 4);
}

uint32_t SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<uint8_t *>(text) - 4, 4);
    return bytes / static_cast<uint32_t>(sizeof(OLECHAR));
}

void VariantInit(VARIANT *v)
{
    std::memset(v, 0, sizeof *v);
}

HRESULT VariantClear(VARIANT *v)
{
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
        v->punkVal->Release();
    VariantInit(v);
    return OLE_S_OK;
}

HRESULT VariantChangeType(VARIANT *dest, const VARIANT *src, uint16_t, uint16_t vt)
{
    VARIANT out;
    VariantInit(&out);
    out.vt = vt;
    double number = 0;
    bool numeric = true;
    std::string text;
    switch (src->vt) {
    case VT_EMPTY: number = 0; text = ""; break;
    case VT_I4: number = src->lVal; text = std::to_string(src->lVal); break;
    case VT_BOOL: number = src->boolVal ? -1 : 0; text = src->boolVal ? "True" : "False"; break;
    case VT_R8: {
        number = src->dblVal;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.15g", src->dblVal);
        text = buffer;
        break;
    }
    case VT_BSTR: {
        text = narrow(src->bstrVal);
        char *end = nullptr;
        number = std::strtod(text.c_str(), &end);
        numeric = !text.empty() && end && *end == '\0';
        if (same_name(text, "True") || same_name(text, "False")) {
            number = same_name(text, "True") ? -1 : 0;
            numeric = true;
        }
        break;
    }
    default: return static_cast<HRESULT>(OLE_DISP_E_TYPEMISMATCH);
    }
    switch (vt) {
    case VT_R8:
        if (!numeric)
            return static_cast<HRESULT>(OLE_DISP_E_TYPEMISMATCH);
        out.dblVal = number;
        break;
    case VT_I4:
        if (!numeric)
            return static_cast<HRESULT>(OLE_DISP_E_TYPEMISMATCH);
        out.lVal = static_cast<int32_t>(number);
        break;
    case VT_BOOL:
        if (!numeric)
            return static_cast<HRESULT>(OLE_DISP_E_TYPEMISMATCH);
        out.boolVal = number != 0 ? -1 : 0;
        break;
    case VT_BSTR:
        if (!(out.bstrVal = from_ascii(text)))
            return static_cast<HRESULT>(OLE_E_OUTOFMEMORY);
        break;
    default: return static_cast<HRESULT>(OLE_DISP_E_TYPEMISMATCH);
    }
    if (dest == src || dest->vt == VT_BSTR)
        VariantClear(dest);
    *dest = out;
    return OLE_S_OK;
}

HRESULT CLSIDFromString(const OLECHAR *text, ole_guid *clsid)
{
    const std::string name = narrow(text);
    *clsid = OLE_IID_NULL;
    if (parse_braced(name, clsid))
        return OLE_S_OK;
    std::lock_guard<std::mutex> hold(classes_lock);
    for (const registered_class &k : classes())
        if (same_name(k.name, name)) {
            *clsid = k.clsid;
            return OLE_S_OK;
        }
    return static_cast<HRESULT>(OLE_CO_E_CLASSSTRING);
}

HRESULT CoCreateInstance(const ole_guid &clsid, IUnknown *, uint32_t, const ole_guid &iid, void **out)
{
    *out = nullptr;
    ole_class_factory factory = nullptr;
    {
        std::lock_guard<std::mutex> hold(classes_lock);
        for (const registered_class &k : classes())
            if (k.clsid == clsid)
                factory = k.factory;
    }
    if (!factory)
        return static_cast<HRESULT>(OLE_REGDB_E_CLASSNOTREG);
    IUnknown *object = factory();
    if (!object)
        return static_cast<HRESULT>(OLE_E_OUTOFMEMORY);
    const HRESULT status = object->QueryInterface(iid, out);
    object->Release();
    return status;
}

void ole_standin_register_class(const char *name, const ole_guid &clsid, ole_class_factory factory)
{
    std::lock_guard<std::mutex> hold(classes_lock);
    classes().push_back({name ? name : "", clsid, factory});
}
