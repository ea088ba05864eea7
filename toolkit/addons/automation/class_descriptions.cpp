// Descriptions of an automation object's methods and properties from its type information,
// with names as quarks: one method description per function (uatuFilluatma) and the class
// description of an object (uatocl), made once and kept with the object.
#include <string>
#include <vector>

#include "automation_internal.h"

namespace {

int type_status(HRESULT h)
{
    switch (uint32_t(h)) {
    case 0x8007000E: case 0x80030008: return 4128;
    case 0x80070057: return 4129;
    case 0x80028016: return 4130;  // TYPE_E_UNKNOWNLCID
    case 0x80028018: return 4131;  // TYPE_E_INVDATAREAD
    case 0x80028019: return 4132;  // TYPE_E_UNSUPFORMAT
    case 0x80028029: return 4133;  // TYPE_E_INVALIDSTATE
    case 0x8002802B: return 4134;  // TYPE_E_ELEMENTNOTFOUND
    case 0x8002802A: return 4135;  // TYPE_E_WRONGTYPEKIND
    case 0x80020006: return 4136;  // DISP_E_UNKNOWNNAME
    case 0x8002000C: return 4137;  // DISP_E_UNKNOWNLCID
    default: return 1;
    }
}

// The quark of a BSTR's text (a new reference), or none.
int quark_of(ut_context *context, BSTR text, ut_quark &out)
{
    out = nullptr;
    const std::string narrow = bstr_to_utf8(text);
    ut_tkstring s{const_cast<char *>(narrow.c_str()), int32_t(narrow.size()), 0};
    return utqks2q(context, &s, &out, 1, 1) ? 12 : 0;
}

// A documentation string record of its own, or none for none.
int doc_of(ut_context *context, BSTR text, ut_tkstring *&out)
{
    out = nullptr;
    if (!text) return 0;
    out = static_cast<ut_tkstring *>(uat_allocate(context, sizeof(ut_tkstring)));
    if (!out) return 12;
    if (int s = uatuBSTRToUist(context, &text, out, 1); s) {
        uat_free(context, out);
        out = nullptr;
        return s;
    }
    return 0;
}

void free_bstrs(std::vector<BSTR> &texts)
{
    for (BSTR t : texts) SysFreeString(t);
    texts.clear();
}

void free_class(ut_context *context, uat_class *klass)
{
    if (!klass) return;
    for (int32_t i = 0; i < klass->method_count; ++i) {
        uat_free(context, klass->methods[i].params);
        uatmf(context, &klass->methods[i]);
    }
    for (int32_t i = 0; i < klass->property_count; ++i) uatpf(context, &klass->properties[i]);
    uat_free(context, klass->methods);
    uat_free(context, klass->properties);
    if (klass->type_info) static_cast<ITypeInfo *>(klass->type_info)->Release();
    uat_free(context, klass);
}

} // namespace

extern "C" {

int uatuFilluatma(ut_context *context, ITypeInfo *info, uint32_t index, uat_method *out)
{
    if (!info || !out) return 3;
    FUNCDESC *desc = nullptr;
    if (HRESULT h = info->GetFuncDesc(index, &desc); FAILED(h)) return type_status(h);
    const uint32_t wanted = uint32_t(desc->cParams) + 1;
    std::vector<BSTR> names(wanted, nullptr);
    uint32_t count = 0;
    HRESULT h = info->GetNames(desc->memid, names.data(), wanted, &count);
    std::vector<DISPID> ids(wanted, -1);
    if (SUCCEEDED(h)) {
        std::vector<const char16_t *> texts(names.begin(), names.begin() + count);
        info->GetIDsOfNames(texts.data(), count, ids.data());
    }
    BSTR doc = nullptr;
    if (SUCCEEDED(h)) info->GetDocumentation(desc->memid, nullptr, &doc, nullptr, nullptr);
    int status = FAILED(h) ? type_status(h) : 0;
    uat_method made{};
    std::vector<ut_quark> quarks;
    if (status == 0) {
        for (uint32_t i = 0; i < count && status == 0; ++i) {
            ut_quark q = nullptr;
            status = quark_of(context, names[i], q);
            quarks.push_back(q);
        }
    }
    if (status == 0) status = doc_of(context, doc, made.doc);
    if (status == 0 && desc->cParams > 0) {
        made.params = static_cast<uat_param *>(uat_allocate(context, sizeof(uat_param) * size_t(desc->cParams)));
        if (!made.params) status = 12;
    }
    if (status == 0) {
        made.mask = 0x3FB;
        made.name = quarks.empty() ? nullptr : quarks[0];
        made.id = desc->memid;
        made.param_count = desc->cParams;
        for (int16_t i = 0; i < desc->cParams; ++i) {
            uat_param &p = made.params[i];
            p = uat_param{};
            p.mask = 0x1F;
            p.name = size_t(i) + 1 < quarks.size() ? quarks[size_t(i) + 1] : nullptr;
            p.id = size_t(i) + 1 < ids.size() ? ids[size_t(i) + 1] : -1;
            p.type = uatuUtplFromVARTYPE(context, desc->lprgelemdescParam ? desc->lprgelemdescParam[i].vt : VARTYPE(VT_EMPTY));
            p.required = i < desc->cParams - desc->cParamsOpt ? 1 : 0;
        }
        *out = made;
    } else {
        for (ut_quark q : quarks)
            if (q) utqkd(context, q);
        if (made.doc) uatuFreeUist(context, made.doc);
        uat_free(context, made.params);
    }
    info->ReleaseFuncDesc(desc);
    free_bstrs(names);
    SysFreeString(doc);
    return status;
}

uat_class *uatocl(ut_context *context, uat_object *object)
{
    if (!object || !object->dispatch) return nullptr;
    if (object->klass) return object->klass;
    void *raw = nullptr;
    if (FAILED(object->dispatch->GetTypeInfo(0, 0, &raw)) || !raw) return nullptr;
    auto *info = static_cast<ITypeInfo *>(raw);
    TYPEATTR *attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) {
        info->Release();
        return nullptr;
    }
    auto *klass = static_cast<uat_class *>(uat_allocate(context, sizeof(uat_class)));
    bool ok = klass != nullptr;
    if (klass) {
        *klass = uat_class{info, 0, nullptr, 0, nullptr};
        if (attr->cFuncs) {
            klass->methods = static_cast<uat_method *>(uat_allocate(context, sizeof(uat_method) * attr->cFuncs));
            ok = klass->methods != nullptr;
        }
        if (ok && attr->cVars) {
            klass->properties = static_cast<uat_property *>(uat_allocate(context, sizeof(uat_property) * attr->cVars));
            ok = klass->properties != nullptr;
        }
    }
    for (uint16_t i = 0; ok && i < attr->cFuncs; ++i) {
        ok = uatuFilluatma(context, info, i, &klass->methods[i]) == 0;
        if (ok) ++klass->method_count;
    }
    for (uint16_t i = 0; ok && i < attr->cVars; ++i) {
        VARDESC *var = nullptr;
        if (FAILED(info->GetVarDesc(i, &var))) {
            ok = false;
            break;
        }
        BSTR name = nullptr, doc = nullptr;
        uint32_t count = 0;
        uat_property p{};
        ok = SUCCEEDED(info->GetNames(var->memid, &name, 1, &count)) && count == 1 &&
             quark_of(context, name, p.name) == 0;
        if (ok) {
            info->GetDocumentation(var->memid, nullptr, &doc, nullptr, nullptr);
            ok = doc_of(context, doc, p.doc) == 0;
        }
        if (ok) {
            p.mask = 0x1F;
            p.id = var->memid;
            p.type = uatuUtplFromVARTYPE(context, var->elemdescVar.vt);
            const uint16_t f = var->wVarFlags;
            p.flags = ((f & VARFLAG_FBINDABLE) ? 0x1 : 0) | ((f & VARFLAG_FREQUESTEDIT) ? 0x2 : 0) |
                      ((f & VARFLAG_FDEFAULTBIND) ? 0x4 : 0) | ((f & VARFLAG_FDISPLAYBIND) ? 0x8 : 0);
            klass->properties[klass->property_count++] = p;
        } else if (p.name) {
            utqkd(context, p.name);
        }
        SysFreeString(name);
        SysFreeString(doc);
        info->ReleaseVarDesc(var);
    }
    info->ReleaseTypeAttr(attr);
    if (!ok) {
        if (klass) free_class(context, klass);
        else info->Release();
        return nullptr;
    }
    object->klass = klass;
    return klass;
}

} // extern "C"
