// The built-in packages' images and interface-table registrations (builtin_images.cpp).
#pragma once

#include <stdint.h>

#include "dep.h"

extern const uint8_t sdebsds[], sdebsdb[], sdebdbs[], sdeblis[], sdebsts[], sdebstb[], sdebtes[], sdebtrs[],
    sdebtrb[], sdebens[], sdebios[], sdebiob[], sdebtns[], sdebops[], sdebopb[], sdebdes[], sdebdeb[],
    sdebffs[], sdebffb[], sdebdds[], sdebols[];
// The report package's Quarro specification and body (guq_package.cpp, made from the sources).
extern const char guq_specification_text[], guq_body_text[];

// Every package's registration export is the language environment's (dep.h).
int32_t deddbregistericds(dep_session *), dedstregistericds(dep_session *), sdeoleregistericds(dep_session *);
