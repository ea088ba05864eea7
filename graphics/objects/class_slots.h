// The operation slots of the drawing classes, filled into the class table `hfkast`.
#pragma once

#include "hfk_objects.h"

// Functions that share their last two letters share one signature in every group below, so one
// slot type can hold any of them. Changing a signature here means changing it for all its siblings
// and for the slot.
vg_status vgogcr(vg_context *, vg_object **, void *);
// The last argument says which class the record belongs to. vgohst passes it on unchanged when it
// dispatches through a slot, so the record need not be of the receiving class.
vg_status vgogst(vg_context *, vg_object *, void *, uint8_t);
// The record is both input and output: its mask selects the fields, and the values come back in
// the same memory.
vg_status vgoggt(vg_context *, vg_object *, void *, uint8_t);
// The vg_object pointer is not always an object: vgobcn treats it as stored bytes for kinds 2 and
// 5. The result is void for the same reason, being a stored block for kinds 1 and 4 and an object
// otherwise.
vg_status vgogcn(vg_context *, vg_object *, vg_context *, void **, int32_t);
// vgobde frees the object itself, so a destroy function that hands over to it has to release its
// own data first.
vg_status vgogde(vg_context *, vg_object *);
vg_status vgogdr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
// The base counterpart, vgobmv, ignores the point and only notifies dependents, so changing
// coordinates is the work of the class.
vg_status vgogmv(vg_context *, vg_object *, const vg_point *);
// The three points have the same type, so a call with them in the wrong order still compiles.
vg_status vgogsc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgogro(vg_context *, vg_object *, const vg_point *, int32_t);
// The pi and pn functions have identical signatures. Exchanging the two in a table entry compiles
// without complaint, so check their order by eye.
vg_status vgogpi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgogpn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgogbb(vg_context *, vg_object *, int32_t);
// vgohmu shows the pattern for a derived class: take the parent's size, add its own bytes and
// round again, with alignment 0 meaning no rounding.
vg_status vgogmu(vg_context *, vg_object *, uint32_t *, uint32_t);
// Takes the record alone, with no object, so it can run after the object is gone. Of the groups
// here, only vgog, vgop and vgot declare one.
vg_status vgogcf(vg_context *, void *);
// The point is not const, unlike the one given to the move function: it is there to be written.
vg_status vgoggc(vg_context *, vg_object *, vg_point *);
// All three trailing pointers are writable. The first is a pointer to a pointer, so the function
// can hand back an address and not just fill in points.
vg_status vgogrb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);
// The map is read-only and indexed by colour value. The shared version, vgohmp, acts on kind 1 and
// returns 0 for any other kind.
vg_status vgogmp(vg_context *, vg_object *, const uint16_t *, int32_t);
// The answer goes through the pointer, and the return value is purely a status. vgohcs, for
// example, answers 1 for a nonzero angle and 0 otherwise.
vg_status vgogcs(vg_context *, vg_object *, int32_t *);
// vgohce reaches functions of this form through the parent class's ce slot and treats an empty
// slot as success.
vg_status vgogce(vg_context *, vg_object *);

// This group has fifteen operations and declares no cf, mp, cs or ce, so table entries for those
// cannot name a vgoa function.
vg_status vgoacr(vg_context *, vg_object **, void *);
vg_status vgoast(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoagt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoacn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgoade(vg_context *, vg_object *);
vg_status vgoadr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
vg_status vgoamv(vg_context *, vg_object *, const vg_point *);
vg_status vgoasc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgoaro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgoapi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoapn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoabb(vg_context *, vg_object *, int32_t);
vg_status vgoamu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgoagc(vg_context *, vg_object *, vg_point *);
vg_status vgoarb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);

// Same set as vgoa plus a colour map function; the draw function is declared near the end of the
// group instead of after destroy.
vg_status vgoicr(vg_context *, vg_object **, void *);
vg_status vgoist(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoigt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoicn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgoide(vg_context *, vg_object *);
vg_status vgoimv(vg_context *, vg_object *, const vg_point *);
vg_status vgoisc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgoiro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgoipi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoipn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoibb(vg_context *, vg_object *, int32_t);
vg_status vgoimu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgoigc(vg_context *, vg_object *, vg_point *);
vg_status vgoirb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);
vg_status vgoidr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
// Has a colour map function but no cs or ce beside it, unlike vgog and vgot, where the three are
// declared together.
vg_status vgoimp(vg_context *, vg_object *, const uint16_t *, int32_t);

// No destroy function is declared for this group, so a table entry for destroy has to name one
// from elsewhere, such as vgohde or vgobde.
vg_status vgolcr(vg_context *, vg_object **, void *);
vg_status vgolst(vg_context *, vg_object *, void *, uint8_t);
vg_status vgolgt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgolcn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgoldr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
vg_status vgolmv(vg_context *, vg_object *, const vg_point *);
vg_status vgolsc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgolro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgolpi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgolpn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgolbb(vg_context *, vg_object *, int32_t);
vg_status vgolmu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgolgc(vg_context *, vg_object *, vg_point *);
vg_status vgolrb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);

// Declares the same fifteen operations as vgoa, its own destroy function included.
vg_status vgoocr(vg_context *, vg_object **, void *);
vg_status vgoost(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoogt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoocn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgoode(vg_context *, vg_object *);
vg_status vgoodr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
vg_status vgoomv(vg_context *, vg_object *, const vg_point *);
vg_status vgoosc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgooro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgoopi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoopn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoobb(vg_context *, vg_object *, int32_t);
vg_status vgoomu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgoogc(vg_context *, vg_object *, vg_point *);
vg_status vgoorb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);

// The vgoo set plus a cf function.
vg_status vgopcr(vg_context *, vg_object **, void *);
vg_status vgopst(vg_context *, vg_object *, void *, uint8_t);
vg_status vgopgt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgopcn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgopde(vg_context *, vg_object *);
vg_status vgopdr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
vg_status vgopmv(vg_context *, vg_object *, const vg_point *);
vg_status vgopsc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgopro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgoppi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgoppn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgopbb(vg_context *, vg_object *, int32_t);
vg_status vgopmu(vg_context *, vg_object *, uint32_t *, uint32_t);
// A got record of this class has its own release function, so it should be released through the
// class's slot and not by calling vgobcf directly.
vg_status vgopcf(vg_context *, void *);
vg_status vgopgc(vg_context *, vg_object *, vg_point *);
vg_status vgoprb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);

// The same fourteen operations as vgol, again without a destroy function of its own.
vg_status vgorcr(vg_context *, vg_object **, void *);
vg_status vgorst(vg_context *, vg_object *, void *, uint8_t);
vg_status vgorgt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgorcn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgordr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
vg_status vgormv(vg_context *, vg_object *, const vg_point *);
vg_status vgorsc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgorro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgorpi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgorpn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgorbb(vg_context *, vg_object *, int32_t);
vg_status vgormu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgorgc(vg_context *, vg_object *, vg_point *);
vg_status vgorrb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);

// Together with vgog the fullest group: both declare the same nineteen operations.
vg_status vgotcr(vg_context *, vg_object **, void *);
vg_status vgotst(vg_context *, vg_object *, void *, uint8_t);
vg_status vgotgt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgotcn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgotde(vg_context *, vg_object *);
vg_status vgotdr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);
vg_status vgotmv(vg_context *, vg_object *, const vg_point *);
vg_status vgotsc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgotro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgotpi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgotpn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgotbb(vg_context *, vg_object *, int32_t);
vg_status vgotmu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgotcf(vg_context *, void *);
vg_status vgotgc(vg_context *, vg_object *, vg_point *);
vg_status vgotrb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);
vg_status vgotmp(vg_context *, vg_object *, const uint16_t *, int32_t);
// Can answer differently from the shared vgohcs, which looks at the angle alone, so callers should
// go through the slot.
vg_status vgotcs(vg_context *, vg_object *, int32_t *);
vg_status vgotce(vg_context *, vg_object *);

// Has neither destroy nor draw in this block; its draw function, vgosdr, is declared after the
// handle hit tests.
vg_status vgoscr(vg_context *, vg_object **, void *);
vg_status vgosst(vg_context *, vg_object *, void *, uint8_t);
vg_status vgosgt(vg_context *, vg_object *, void *, uint8_t);
vg_status vgoscn(vg_context *, vg_object *, vg_context *, void **, int32_t);
vg_status vgosmv(vg_context *, vg_object *, const vg_point *);
vg_status vgossc(vg_context *, vg_object *, const vg_point *, const vg_point *, const vg_point *);
vg_status vgosro(vg_context *, vg_object *, const vg_point *, int32_t);
vg_status vgospi(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgospn(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, vg_object **);
vg_status vgosbb(vg_context *, vg_object *, int32_t);
vg_status vgosmu(vg_context *, vg_object *, uint32_t *, uint32_t);
vg_status vgosgc(vg_context *, vg_object *, vg_point *);
vg_status vgosrb(vg_context *, vg_object *, vg_point **, int32_t *, int16_t *);

// Handle hit tests (handles.cpp).
vg_status vgogch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
// The extra integer between the tolerance and the result keeps these functions from fitting a pi
// or pn slot, so that mix-up fails to compile.
vg_status vgoach(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgoich(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgolch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgooch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgopch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgorch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgotch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
vg_status vgosch(vg_context *, vg_object *, const vg_point *, const vg_tolerance *, int32_t, vg_object **);
// This is an ordinary draw function with the same signature as vgogdr, not a hit test like its
// neighbours.
vg_status vgosdr(vg_context *, vg_object *, const vg_rect *, const vg_view_transform *);

// Handle drawing (handles.cpp).
vg_status vgoghl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
// Unlike the draw functions, these take no clip-style rectangle argument: a read-only point and an
// integer come before the view transform.
vg_status vgoahl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
vg_status vgoihl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
vg_status vgolhl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
vg_status vgoohl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
vg_status vgophl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
vg_status vgorhl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
vg_status vgothl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
// Completes the set: each of the nine groups above has one handle hit test and one handle drawing
// function, so a new group needs both.
vg_status vgoshl(vg_context *, vg_object *, const vg_point *, int32_t, const vg_view_transform *);
