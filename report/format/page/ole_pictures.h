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
// caller draws a placeholder box. `shown`, when given, gets the aspect the bitmap shows (1
// content, 4 icon).
int32_t fmt_ole_object_picture(const uint8_t *object, uint32_t size, std::vector<uint8_t> *bitmap,
                               uint32_t *shown = nullptr);
// The box a picture of another aspect than the content (an icon) takes inside an object's box
// of width x height: its own proportions, at the box's top left, scaled by the smaller of the
// box's two ratios, as the designer shows it: *width and *height (the object's box) become that
// box; false, and the box as it was, when the bitmap file gives no size.
bool fmt_ole_picture_box(const std::vector<uint8_t> &bitmap, int32_t *width, int32_t *height);
// The same for a picture of picture_width x picture_height; false when a size is not positive.
bool fmt_ole_fit_picture(int32_t picture_width, int32_t picture_height, int32_t *width, int32_t *height);
