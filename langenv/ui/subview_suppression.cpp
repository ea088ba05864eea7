// Subviews a host takes out of a module's windows before the user sees them (the forms
// debugger removes the editor's buttons that mean nothing there): per module id, a mask of
// subview indexes that the module's load destroys right after looking them up.
//
// Entry points: deusuvwsuppress, deususuppress, deusuwnsuppress, deusufind, deusucreate,
// deususet, deusuget, deusudestroy, deusuldestroy.
#include "ui_internal.h"

deusu_record *deusufind(deu_context *ui, uint32_t module)
{
    ca_context *c = ui->context;
    for (int32_t i = 0, n = calpnitems(c, ui->suppressions); i < n; ++i)
        if (auto *r = reinterpret_cast<deusu_record *>(calpitem(c, ui->suppressions, i)); r->module == module)
            return r;
    return nullptr;
}

namespace {

// The record of the module, made and listed when there is none.
deusu_record *record_for(deu_context *ui, const deusu_request *request)
{
    ca_context *c = ui->context;
    if (deusu_record *r = deusufind(ui, request->module))
        return r;
    deusu_record *r = deusucreate(c, request);
    if (!r)
        return nullptr;
    if (calpinsert(c, ui->suppressions, -2, reinterpret_cast<uintptr_t>(r)) != 0) {
        deusudestroy(c, r);
        return nullptr;
    }
    return r;
}

}  // namespace

uint32_t deusuvwsuppress(deu_context *ui, uint32_t module, uint32_t index)
{
    const deusu_request request{0x1, module, 0};
    deusu_record *r = record_for(ui, &request);
    if (!r)
        return caxercode(ui->context);
    r->subviews |= 1u << (index % 32);
    return 0;
}

uint32_t deususuppress(deu_context *ui, const deusu_request *request)
{
    if (deusu_record *r = deusufind(ui, request->module)) {
        if (request->mask & 0x2)
            r->host_mask |= request->host_mask;
        return 0;
    }
    return record_for(ui, request) ? 0 : caxercode(ui->context);
}

uint32_t deusuwnsuppress(deu_context *ui, uint32_t module, ui_view **subviews, uint32_t count)
{
    const deusu_record *r = deusufind(ui, module);
    if (!r)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        if ((r->subviews & (1u << (i % 32))) && subviews[i])
            subviews[i] = deuvwdrop(ui->context, ui->toolkit, subviews[i]);
    return 0;
}

deusu_record *deusucreate(ca_context *c, const deusu_request *request)
{
    if (!request || !(request->mask & 0x1)) {
        caxerpush(c, DEUSU_ERR_NO_MODULE, 0, nullptr);
        return nullptr;
    }
    auto *r = static_cast<deusu_record *>(deu::alloc(c, sizeof(deusu_record)));
    if (!r) {
        caxerpush(c, DEUSU_ERR_NOMEM, 0, nullptr);
        return nullptr;
    }
    *r = deusu_record{request->module, 0, 0};
    deususet(c, r, request);
    return r;
}

uint32_t deususet(ca_context *, deusu_record *record, const deusu_request *request)
{
    if (request->mask & 0x1)
        record->module = request->module;
    if (request->mask & 0x2)
        record->host_mask = request->host_mask;
    return 0;
}

uint32_t deusuget(ca_context *, const deusu_record *record, deusu_request *request)
{
    if (request->mask & 0x1)
        request->module = record->module;
    if (request->mask & 0x2)
        request->host_mask = record->host_mask;
    return 0;
}

uint32_t deusudestroy(ca_context *c, deusu_record *record)
{
    deu::release(c, record);
    return 0;
}

uint32_t deusuldestroy(ca_context *c, ca_list *list)
{
    for (int32_t i = 0, n = calpnitems(c, list); i < n; ++i)
        if (uint32_t status = deusudestroy(c, reinterpret_cast<deusu_record *>(calpitem(c, list, i))))
            return status;
    return calpdestroy(c, list);
}
