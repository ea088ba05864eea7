// The five calls of the installation log's views, which the installer application reaches
// through vantrel: the library carries the installation model's entries of the same names, so
// that linking vantrel alone gives them.
#include "pendrax_model.h"

extern "C" {

// Keeps the model's entries in the library; the names they are called by stay the model's own.
extern void *const vantrel_log_view_entries[];
void *const vantrel_log_view_entries[] = {
    reinterpret_cast<void *>(&yvlvmk), reinterpret_cast<void *>(&yvlvds), reinterpret_cast<void *>(&yvlvdn),
    reinterpret_cast<void *>(&yvlvft), reinterpret_cast<void *>(&yvlvln)};

}  // extern "C"
