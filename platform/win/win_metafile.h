// Metafiles of the headless window system: drawing recorded as the platform's metafile records
// and played back into any context at a rectangle, and the device-independent bitmaps that
// pictures travel as. A metafile is the 18-byte standard header and its records (16-bit words,
// little-endian), the layout other programs read metafiles in.
//
// Entry points: win_dc_create_metafile, win_dc_close_metafile; win_metafile_from_bits,
// win_metafile_bits, win_metafile_delete, win_metafile_play; win_dib_to_dc, win_dc_to_dib.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct win_dc;
typedef struct win_metafile win_metafile;

// Mapping modes of a metafile picture: its extents are in HIMETRIC for the last three (0 or
// less for no suggested size), in pixels for the text mode.
enum { WIN_MM_TEXT = 1, WIN_MM_HIMETRIC = 3, WIN_MM_ISOTROPIC = 7, WIN_MM_ANISOTROPIC = 8 };

// A context recording what is drawn on it into a metafile of a width x height picture (one
// logical unit a pixel); it also draws into its own raster, so it reads back as any context.
// Pens, solid and empty brushes, the text and background colours and mode, the binary raster
// operation, lines, polylines, polygons, rectangles, ellipses, pixels, texts in the font
// selected, blocks copied from other contexts and icons are recorded.
win_dc *win_dc_create_metafile(int width, int height);
// Ends the recording and destroys the context: the metafile, or null for a context that was
// not recording.
win_metafile *win_dc_close_metafile(win_dc *dc);

// A metafile made from its bytes (copied): null when they are not a metafile (a header of
// type 1 or 2 and 9 words, at least one record, at most 64 MB). Records are checked as they
// are played.
win_metafile *win_metafile_from_bits(const uint8_t *bits, size_t size);
const uint8_t *win_metafile_bits(const win_metafile *metafile, size_t *size);
void win_metafile_delete(win_metafile *metafile);
// Plays the metafile into the rectangle of the context: the window origin and extent its
// records set are mapped onto the rectangle (without them one unit is one pixel from the
// rectangle's corner). The context's pen, brush, colours, mode and raster operation are put
// back afterwards. 0, or 1 when a record was damaged (what came before it stays drawn).
int win_metafile_play(win_dc *dc, const win_metafile *metafile, int left, int top, int right, int bottom);

// A device-independent bitmap (header, colour table, rows) as a new raster; none for bytes
// this reader does not take (1, 4, 8, 24 and 32 bits, uncompressed, at most 16384 on a side).
win_dc *win_dib_to_dc(const uint8_t *bytes, size_t size);
// The raster as a 24-bit bottom-up device-independent bitmap.
std::vector<uint8_t> win_dc_to_dib(const win_dc *dc);
