// The Photo CD entry of the registry. Photo CD packs can only be opened through the outside
// Photo CD access library, which this platform does not have; without it a pack is never
// recognised and a read makes no source, whatever kind of storage it names.
#include "handler_frame.h"

namespace mmoi {

ui_image_source *photo_cd_read(ut_context *, const mmoi_read_request *)
{
    return nullptr;
}

int photo_cd_identify(ut_context *, const mmoi_read_request *)
{
    return 0;
}

} // namespace mmoi
