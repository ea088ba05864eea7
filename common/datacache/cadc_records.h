// Record reading for the indexes that walk records in arrival order (records.cpp).
#pragma once

#include "datacache/cadc.h"

namespace cadc {

uint32_t read_header(cadc_file *cache, uint32_t position, cadc_record_header *header);

}  // namespace cadc
