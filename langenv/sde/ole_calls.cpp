// The platform side of the OLE2 package: an object made from its class name, and one
// automation call on an object (a method, a property read or a property write), with text
// going to the platform as system strings and coming back as multibyte text.
//
// Entry points: sdeoleCCreateObj, sdeoleCInvoke, sdeole_system_string, sdeole_multibyte.
#include "sde.h"

#include "win_com.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cuchar>
#include <cwchar>
#include <string>

namespace {

constexpr uint32_t kHandleFailure = 0x80070006;  // E_HANDLE
constexpr LCID kSystemLocale = 0x800;           // LOCALE_SYSTEM_DEFAULT

} // namespace

BSTR sdeole_system_string(const char *text)
{
    if (!text || !*text)
        return nullptr;
    std::u16string wide;
    std::mbstate_t state{};
    const char *at = text;
    const char *end = text + std::strlen(text);
    while (at < end) {
        char16_t unit = 0;
        const size_t n = std::mbrtoc16(&unit, at, static_cast<size_t>(end - at), &state);
        if (n == static_cast<size_t>(-3)) {
            wide += unit;
            continue;
        }
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            // A byte the code page does not know stands for itself.
            wide += static_cast<char16_t>(static_cast<unsigned char>(*at++));
            state = std::mbstate_t{};
            continue;
        }
        wide += unit;
        at += n ? n : 1;
    }
    return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string sdeole_multibyte(BSTR text)
{
    std::string out;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    for (uint32_t i = 0, n = SysStringLen(text); i < n; ++i) {
        const size_t k = std::c16rtomb(buffer, text[i], &state);
        if (k == static_cast<size_t>(-1)) {
            out += '?';
            state = std::mbstate_t{};
        } else {
            out.append(buffer, k);
        }
    }
    return out;
}

void *sdeoleCCreateObj(ca_context *, const char *class_text)
{
    if (!class_text || !*class_text)
        return nullptr;
    BSTR name = sdeole_system_string(class_text);
    CLSID clsid{};
    // A name the platform cannot turn into a class leaves the null class, which no server has.
    CLSIDFromString(name, &clsid);
    SysFreeString(name);
    void *object = nullptr;
    if (CoCreateInstance(clsid, nullptr, 5, IID_IUnknown, &object) != 0)
        return nullptr;
    return object;
}

uint32_t sdeoleCInvoke(ca_context *, void *object, const char *member, DISPPARAMS *arguments, VARIANT *result,
                       int32_t get_or_put, int32_t put)
{
    if (!object)
        return kHandleFailure;
    auto *unknown = static_cast<IUnknown *>(object);
    IDispatch *dispatch = nullptr;
    // An object without IDispatch cannot be driven: no object of this layer is a link whose
    // bound source could be asked instead.
    if (unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)) != S_OK || !dispatch)
        return static_cast<uint32_t>(E_NOINTERFACE);
    BSTR name = sdeole_system_string(member);
    if (!name) {
        dispatch->Release();
        return static_cast<uint32_t>(E_OUTOFMEMORY);
    }
    DISPID id = 0;
    const char16_t *names[1] = {name};
    uint32_t code = static_cast<uint32_t>(dispatch->GetIDsOfNames(IID_NULL, names, 1, kSystemLocale, &id));
    SysFreeString(name);
    if (code == 0) {
        const uint16_t kind = !get_or_put ? DISPATCH_METHOD : put ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYGET;
        EXCEPINFO exception{};
        uint32_t argument_error = 0;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        code = static_cast<uint32_t>(dispatch->Invoke(id, IID_NULL, kSystemLocale, kind,
                                                      arguments ? arguments : &none, result, &exception,
                                                      &argument_error));
        if (code == static_cast<uint32_t>(DISP_E_EXCEPTION)) {
            code = exception.wCode ? 0xA0000000u | exception.wCode : static_cast<uint32_t>(exception.scode);
        } else if (result && result->vt == VT_BSTR) {
            // The text comes back in the code page the package's strings are in.
            const std::string text = sdeole_multibyte(result->bstrVal);
            SysFreeString(result->bstrVal);
            result->bstrVal = SysAllocStringLen(nullptr, static_cast<uint32_t>((text.size() + 1) / 2));
            if (result->bstrVal)
                std::memcpy(result->bstrVal, text.c_str(), text.size() + 1);
        }
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    dispatch->Release();
    return code;
}
