// The controls runtime's font object: a description held as a dispatch object whose
// properties the control it is given reads and sets. Bold is the weight from 700 up; setting
// Bold sets the weight to 700 or 400.
#include <atomic>
#include <new>
#include <string>

#include "com_counted.h"
#include "win_com.h"

namespace {

// Holds one copy of a font description and serves it through IDispatch by numeric property id
// alone: Invoke answers reads itself and hands writes to put, which converts the caller's value
// before storing it. There is no separate bold field, so Bold and Weight are two views of weight_
// and cannot disagree. OleCreateFontIndirect makes the objects, and the reference count ends them.
class FontObject final : public com_counted<IDispatch> {
public:
    explicit FontObject(const FONTDESC &d)
        : name_(d.lpstrName ? d.lpstrName : u""), size_(d.cySize), weight_(d.sWeight), charset_(d.sCharset),
          italic_(d.fItalic != 0), underline_(d.fUnderline != 0), strike_(d.fStrikethrough != 0)
    {
    }
    HRESULT QueryInterface(const IID &iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // A refused interface leaves the null stored above in the caller's pointer.
        if (iid != IID_IUnknown && iid != IID_IDispatch)
            return E_NOINTERFACE;
        *out = static_cast<IDispatch *>(this);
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
    HRESULT GetIDsOfNames(const IID &, const char16_t *const *, uint32_t, LCID, DISPID *) override
    {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID id, const IID &, LCID, uint16_t flags, DISPPARAMS *parameters, VARIANT *result,
                   EXCEPINFO *, uint32_t *) override
    {
        // A write is tested first, so a call carrying both flags writes and leaves result
        // untouched.
        if (flags & DISPATCH_PROPERTYPUT)
            return put(id, parameters);
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (!result)
            return E_POINTER;
        // VariantInit only marks the variant empty and frees nothing it held; an unknown id
        // therefore returns it as VT_EMPTY.
        VariantInit(result);
        switch (id) {
        case DISPID_FONT_NAME:
            result->vt = VT_BSTR;
            // The string is a fresh copy that the caller frees; passing the length keeps embedded
            // zero characters.
            result->bstrVal = SysAllocStringLen(name_.data(), uint32_t(name_.size()));
            return result->bstrVal ? S_OK : E_OUTOFMEMORY;
        case DISPID_FONT_SIZE: result->vt = VT_CY; result->cyVal = size_; return S_OK;
        case DISPID_FONT_BOLD: return boolean(result, weight_ >= 700);
        case DISPID_FONT_ITALIC: return boolean(result, italic_);
        case DISPID_FONT_UNDER: return boolean(result, underline_);
        case DISPID_FONT_STRIKE: return boolean(result, strike_);
        case DISPID_FONT_WEIGHT: result->vt = VT_I2; result->iVal = weight_; return S_OK;
        case DISPID_FONT_CHARSET: result->vt = VT_I2; result->iVal = charset_; return S_OK;
        default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    ~FontObject() = default;
    static HRESULT boolean(VARIANT *result, bool on)
    {
        result->vt = VT_BOOL;
        // Automation's true is -1, all bits set, not 1.
        result->boolVal = on ? -1 : 0;
        return S_OK;
    }
    HRESULT put(DISPID id, DISPPARAMS *parameters)
    {
        if (!parameters || parameters->cArgs != 1 || !parameters->rgvarg)
            return DISP_E_BADPARAMCOUNT;
        VARIANT value;
        VariantInit(&value);
        // The type each property is stored from; ids that are no property fall to VT_I2 here and
        // are turned away next.
        const VARTYPE type = id == DISPID_FONT_NAME   ? VARTYPE(VT_BSTR)
                             : id == DISPID_FONT_SIZE ? VARTYPE(VT_R8)
                             : id >= DISPID_FONT_BOLD && id <= DISPID_FONT_STRIKE ? VARTYPE(VT_BOOL)
                                                                                  : VARTYPE(VT_I2);
        // This must come before the switch below, whose default would store any stray id as the
        // character set.
        if (id < 0 || id > DISPID_FONT_CHARSET || id == 1)
            return DISP_E_MEMBERNOTFOUND;
        // A currency value is already in the stored scale, so it is taken exactly, without passing
        // through a double.
        if (id == DISPID_FONT_SIZE && parameters->rgvarg[0].vt == VT_CY) {
            size_ = parameters->rgvarg[0].cyVal;
            return S_OK;
        }
        // Whatever the conversion's failure, an overflow included, the caller gets a type mismatch
        // and the property keeps its old value.
        if (VariantChangeType(&value, &parameters->rgvarg[0], 0, type) != S_OK)
            return DISP_E_TYPEMISMATCH;
        switch (id) {
        case DISPID_FONT_NAME: name_.assign(value.bstrVal, SysStringLen(value.bstrVal)); break;
        // Currency counts ten-thousandths, rounded half away from zero: 8.25 becomes 82500.
        case DISPID_FONT_SIZE: size_ = int64_t(value.dblVal * 10000.0 + (value.dblVal < 0 ? -0.5 : 0.5)); break;
        // Writing true also replaces a heavier weight: 900 becomes 700.
        case DISPID_FONT_BOLD: weight_ = value.boolVal ? 700 : 400; break;
        case DISPID_FONT_ITALIC: italic_ = value.boolVal != 0; break;
        case DISPID_FONT_UNDER: underline_ = value.boolVal != 0; break;
        case DISPID_FONT_STRIKE: strike_ = value.boolVal != 0; break;
        case DISPID_FONT_WEIGHT: weight_ = value.iVal; break;
        default: charset_ = value.iVal; break;
        }
        // Frees the converted string, which name_ has copied by now.
        VariantClear(&value);
        return S_OK;
    }

    std::u16string name_;
    int64_t size_;
    int16_t weight_, charset_;
    bool italic_, underline_, strike_;
};

}  // namespace

HRESULT OleCreateFontIndirect(const FONTDESC *description, const IID &iid, void **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!description)
        return E_POINTER;
    if (description->cbSizeofstruct != sizeof(FONTDESC))
        return E_INVALIDARG;
    auto *font = new (std::nothrow) FontObject(*description);
    if (!font)
        return E_OUTOFMEMORY;
    const HRESULT result = font->QueryInterface(iid, out);
    // Drops the creating reference: after success the caller's remains, after a refused iid the
    // object goes.
    font->Release();
    return result;
}
