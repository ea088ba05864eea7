// The hooks through which the common area reaches the resource manager's templates and the
// media libraries' segments (ca_services.h). They are filled once, when the library that
// serves them is loaded, and only read afterwards.
#include "ca_services.h"

namespace {

ca_template_reader_fn template_reader = nullptr;
ca_segment_copy_fn segment_copy = nullptr;

} // namespace

void caxsettemplatereader(ca_template_reader_fn reader) { template_reader = reader; }
ca_template_reader_fn caxgettemplatereader() { return template_reader; }
void caxsetsegmentcopy(ca_segment_copy_fn copy) { segment_copy = copy; }
ca_segment_copy_fn caxgetsegmentcopy() { return segment_copy; }
