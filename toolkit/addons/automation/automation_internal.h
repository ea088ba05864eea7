// What the automation layer's files share: its allocator (the start record's entries, else
// the utility layer's memory manager) and the pointer slot of a property value.
#pragma once

#include <cstddef>
#include <cstring>

#include "rombelt.h"

void *uat_allocate(ut_context *context, size_t size);
void uat_free(ut_context *context, void *block);
// The caller's allocator of the start record, for copies handed out.
void *uat_client_allocate(ut_context *context, size_t size);
void uat_client_free(ut_context *context, void *block);

// Pointer kinds keep the pointer in the value's first word.
inline void *uat_pointer(const ut_prop_value &value) { return value.v.bytes.data; }
inline void uat_set_pointer(ut_prop_value &value, void *pointer) { value.v.bytes.data = pointer; }

DATE uat_date_to_variant(const ut_prop_value &value);
int uat_date_from_variant(DATE date, ut_prop_value &out);
// The status of a failed invocation (and the exception's code and text for the caller).
int uat_invoke_status(ut_context *context, HRESULT result, EXCEPINFO *info, uat_exception *exception);
