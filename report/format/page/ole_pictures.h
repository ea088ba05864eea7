// The picture of an embedded object on a report page: no object server runs here, so an
// object is drawn from the presentation it caches (a device-independent bitmap or a metafile in
// its stream "\x02OlePres000"), turned into a bitmap file the image library reads.
#pragma once

#include <stdint.h>

#include <vector>

// The bitmap file of a presentation stream holding a device-independent bitmap or a metafile
// (played at its extent): 0, or 1 when the stream holds another format or is damaged.
int32_t fmt_ole_presentation_bitmap(const uint8_t *stream, uint32_t size, std::vector<uint8_t> *bitmap);
// The aspect a presentation stream caches (1 content, 4 icon); 0 when it is no presentation.
uint32_t fmt_ole_presentation_aspect(const uint8_t *stream, uint32_t size);
// The bitmap file of an object kept as a compound file (the object's storage at its root, or
// in its sub-storage "Tenant Object"), in the aspect its tenant info keeps (the presentation
// of that aspect, else the object's own): 0, or 1 when it caches no bitmap to draw, and the
// caller draws a placeholder box.
int32_t fmt_ole_object_picture(const uint8_t *object, uint32_t size, std::vector<uint8_t> *bitmap);
