// Objects kept in a storage whose class no in-process factory of this program makes: one of a
// class this machine registered (ole_classes.h; the class registered as its TreatAs when there
// is one) is that class's: its verbs and user types are the registered ones, and a verb starts
// the class's server program with "-Embedding" (CO_E_APPNOTFOUND without one). One of a class
// the machine does not know is static: it refuses every verb with OLE_E_STATIC and is named by
// the type its "\x01CompObj" stream keeps. Either is drawn and sized from the presentation its
// storage caches ("\x02OlePres000", or for another aspect the next one of that aspect: an icon)
// and, when its "\x01Ole" stream marks it as a link, answers
// IOleLink (updating it reads no source and starts nothing).
//
// Entry points: win_ole_load_stored, win_ole_stored_storage, ole_object_presentation,
// win_ole_draw_presentation, ole_link_stream_read, ole_compobj_user_type.
#pragma once

#include <stdint.h>

#include "win_ole_objects.h"

// The object whose streams lie in storage, answering iid (IOleObject, IOleLink,
// IPersistStorage, IViewObject). It keeps the storage, and saved into another storage copies
// its streams there.
HRESULT win_ole_load_stored(IStorage *storage, const IID &iid, void **out);
// The storage an object loaded here keeps (none for any other object).
IStorage *win_ole_stored_storage(IOleObject *object);
// The bytes of the presentation an object loaded here caches (none: no presentation, or an
// object loaded elsewhere).
const uint8_t *ole_object_presentation(IOleObject *object, uint32_t *size);
// Draws a presentation stream's picture of the aspect into bounds {left, top, right, bottom}:
// a metafile (format 3) played into them, or a device-independent bitmap (format 8;
// uncompressed, 1, 4, 8, 24 or 32 bits a pixel) stretched over them. OLE_E_BLANK when it holds
// no such picture of that aspect; nothing is drawn then.
HRESULT win_ole_draw_presentation(const uint8_t *presentation, uint32_t size, uint32_t aspect, win_dc *dc,
                                  const int32_t bounds[4]);
// The update option and source of a link stream "\x01Ole" (version, flags with bit 0 for a
// link, update option, reserved word, then three counted monikers: reserved, relative and
// absolute source): 0, or 1 when the bytes are no link's. has_source is 1 when the absolute
// source moniker is not empty.
int32_t ole_link_stream_read(const uint8_t *bytes, uint32_t size, uint32_t *update_option, int32_t *has_source);
// The user type a "\x01CompObj" stream keeps, cut to capacity - 1 characters into buffer: its
// length, 0 when the bytes hold none.
uint32_t ole_compobj_user_type(const uint8_t *bytes, uint32_t size, char *buffer, uint32_t capacity);
// For tests: how many link updates were asked for, and how many objects loaded here live.
int32_t ole_standin_link_updates(void);
int32_t win_ole_stored_objects_alive(void);
