// Shared libraries and native calls for the foreign-function package, over the dynamic loader
// and libffi. The package's argument area of 32-bit words stands for the stack of the
// original calling sequence; here every argument is handed to libffi at its own type, which
// puts it where this machine's calling convention wants it (the one convention there is, so
// both package conventions call the same way).
#include "sde.h"

#include <ffi.h>

#include <cstring>
#include <dlfcn.h>

void *sdeffopenlibrary(const char *path)
{
    // A null path is the program itself, as the platform's loader gives its own module.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void *sdeffgetfunction(ca_context *, void *module, const char *name, int32_t)
{
    if (!module || !name)
        return nullptr;
    return dlsym(module, name);
}

int32_t sdeffcloselibrary(void *module)
{
    // The platform answers non-zero for a library it freed.
    return module && dlclose(module) == 0 ? 1 : 0;
}

namespace {

ffi_type *type_of(int32_t c_type)
{
    switch (c_type) {
    case SDEFF_C_CHAR:
    case SDEFF_C_SHORT:
    case SDEFF_C_INT:
    case SDEFF_C_LONG:
        return &ffi_type_sint32;
    // A float argument is passed as a double, the default promotion of C.
    case SDEFF_C_FLOAT:
    case SDEFF_C_DOUBLE:
        return &ffi_type_double;
    default:
        return c_type >= SDEFF_C_DVOID_PTR && c_type <= SDEFF_C_DOUBLE_PTR ? &ffi_type_pointer : nullptr;
    }
}

ffi_type *result_type_of(int32_t kind)
{
    if (kind == SDEFF_C_FLOAT)
        return &ffi_type_float;
    if (kind == SDEFF_C_DOUBLE)
        return &ffi_type_double;
    if (kind >= SDEFF_C_DVOID_PTR && kind <= SDEFF_C_DOUBLE_PTR)
        return &ffi_type_pointer;
    // Every other kind reads the 32-bit integer result, kind 0 too (where it is ignored).
    return &ffi_type_sint32;
}

uint32_t refuse(ca_context *c)
{
    caxer0push(c, SDEFF_ERR_TOO_MANY_WORDS);
    return caxercode(c);
}

} // namespace

uint32_t sdeffcall(ca_context *c, void *entry, const sdeff_argument *arguments, int32_t count, int32_t words,
                   int32_t result_kind, int32_t, uint8_t result[8])
{
    if (words < 0 || words > SDEFF_MAX_WORDS || count < 0 || count > SDEFF_MAX_WORDS || !entry)
        return refuse(c);
    ffi_type *types[SDEFF_MAX_WORDS];
    void *values[SDEFF_MAX_WORDS];
    for (int32_t i = 0; i < count; ++i) {
        if (!(types[i] = type_of(arguments[i].type)))
            return refuse(c);
        const sdeff_argument &a = arguments[i];
        values[i] = types[i] == &ffi_type_double ? const_cast<double *>(&a.real)
                    : types[i] == &ffi_type_pointer ? const_cast<void **>(&a.pointer)
                                                    : static_cast<void *>(const_cast<int32_t *>(&a.word));
    }
    ffi_cif cif;
    ffi_type *returned = result_type_of(result_kind);
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(count), returned, types) != FFI_OK)
        return refuse(c);
    // libffi widens an integer result to a full register's width.
    union {
        ffi_arg integer;
        float single;
        double real;
        void *pointer;
    } out{};
    ffi_call(&cif, FFI_FN(entry), &out, values);
    std::memset(result, 0, 8);
    if (returned == &ffi_type_double)
        std::memcpy(result, &out.real, 8);
    else if (returned == &ffi_type_float)
        std::memcpy(result, &out.single, 4);
    else if (returned == &ffi_type_pointer)
        std::memcpy(result, &out.pointer, sizeof(void *));
    else {
        const auto word = static_cast<int32_t>(out.integer);
        std::memcpy(result, &word, 4);
    }
    return 0;
}
