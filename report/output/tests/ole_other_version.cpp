// An object layer of another version, preloaded into the runner ahead of its own: the run's
// OLE start is refused as it would be on a machine whose object layer does not match.
#include "ole.h"

uint32_t OleBuildVersion(void)
{
    return (24u << 16) | 639;
}
