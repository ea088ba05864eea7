// The built-in packages' images and interface-table registrations (builtin_images.cpp).
#pragma once

#include <stdint.h>

#include "dep.h"

extern const uint8_t sdebsds[], sdebsdb[], sdebdbs[], sdeblis[], sdebsts[], sdebstb[], sdebtes[], sdebtrs[],
    sdebtrb[], sdebens[], sdebios[], sdebiob[], sdebtns[], sdebops[], sdebopb[], sdebdes[], sdebdeb[],
    sdebffs[], sdebffb[], sdebdds[], sdebols[];
// The report package's Quarro specification and body (guq_package.cpp, made from the sources).
extern const char guq_specification_text[], guq_body_text[];

// TEXT_IO, LIST, TOOL_ERR, TOOL_ENV, ZQN_NLS, ZQN_FFI, DDE, TOOL_RES and ZQN_PROF register through the language environment (dep.h).
int32_t deddbregistericds(dep_session *), dedstregistericds(dep_session *),
    sdeoleregistericds(dep_session *);
