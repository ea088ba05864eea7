// Reference handles (a counted header that destroys its object with the last reference),
// observers (callbacks subscribed to event bits, kept in a ca_list and notified in order)
// and text buffers (C strings copied into and out of a text pointer with its length, in
// plain or relocatable memory).
#pragma once

#include "ca_context.h"
#include "ca_list.h"

#ifdef __cplusplus
extern "C" {
#endif

// Provides sharing, notification and text copying for the other common-area types. A counted
// header is embedded in an object and calls the object's destroy function when the last reference
// goes. Observers sit in an ordinary ca_list, and a notification passes along it, offering the
// event bits to each observer's mask. The text calls move C strings between a caller's buffer and
// stored memory, in one family for plain pointers and one for handles.
typedef uint32_t (*camr_destroy_fn)(ca_context *context, void *object);

// ca_element has this as its first member, so the address of the header is also that of the
// object, which is what destroy expects as its void pointer.
typedef struct camr_header {
    camr_destroy_fn destroy;
    int32_t count;
} camr_header;

typedef struct camr_attributes {
    uint32_t mask;  // 0x1 destroy function, 0x2 count (get only)
    camr_destroy_fn destroy;
    int32_t count;
} camr_attributes;

uint32_t camrinit(ca_context *context, camr_header *header, const camr_attributes *attributes);
uint32_t camrset(ca_context *context, camr_header *header, const camr_attributes *attributes);
uint32_t camrget(ca_context *context, camr_header *header, camr_attributes *attributes);
uint32_t camrref(ca_context *context, camr_header *header);
// With a count of 2 the first call leaves the object alive and the second destroys it. A caller
// must not touch the object after giving up its own reference.
uint32_t camrdref(ca_context *context, camr_header *header);
uint32_t camrdestroy(ca_context *context, camr_header *header);

typedef uint32_t (*caob_callback_fn)(ca_context *context, uintptr_t key, uint32_t events,
                                     uintptr_t argument, uintptr_t client);

// The mask selects events by shared bits: with 0x5 an event of 0x4 matches and one of 0x2 does
// not. key identifies the subscription, while client is the callback's own word.
typedef struct ca_observer {
    uint32_t event_mask;
    caob_callback_fn callback;
    uintptr_t key;
    uintptr_t client;
} ca_observer;

// Naming an observer by key and client takes 0x4 | 0x8 = 0xC.
enum { CAOB_ATTR_EVENTS = 0x1, CAOB_ATTR_CALLBACK = 0x2, CAOB_ATTR_KEY = 0x4, CAOB_ATTR_CLIENT = 0x8 };

typedef struct caob_attributes {
    uint32_t mask;
    uint32_t event_mask;
    caob_callback_fn callback;
    uintptr_t key;
    uintptr_t client;
} caob_attributes;

#define DEPOB_ERR_INCOMPLETE 0x191EE081u
#define DEPOB_ERR_STOP 0x191EE082u
#define DEPOB_ERR_PUSHED 0x191EE083u

ca_observer *caobcreate(ca_context *context, const caob_attributes *attributes);
uint32_t caobdestroy(ca_context *context, ca_observer *observer);
uint32_t caobget(ca_context *context, ca_observer *observer, caob_attributes *attributes);
uint32_t caobset(ca_context *context, ca_observer *observer, const caob_attributes *attributes);
uint32_t caobnotify(ca_context *context, ca_observer *observer, uintptr_t argument, uint32_t events);
uint32_t caobappend(ca_context *context, ca_list *list, const caob_attributes *attributes);
uint32_t caobremove(ca_context *context, ca_list *list, uintptr_t key);
// The attributes serve as a pattern here, and the match comes back through *observer, leaving the
// return value free for the status.
uint32_t caobfind(ca_context *context, ca_list *list, const caob_attributes *attributes,
                  ca_observer **observer);
uint32_t caoblnotify(ca_context *context, ca_list *list, uintptr_t argument, uint32_t events);
uint32_t caobldestroy(ca_context *context, ca_list *list);

uint32_t cau_ntset(ca_context *context, const char *source, uint32_t *length, int limit,
                   char **text);
uint32_t cau_ntget(ca_context *context, char **text, uint32_t *length, int supplied,
                   const char *source);
uint32_t cau_copytext(ca_context *context, char **text, uint32_t *length, int supplied,
                      const char *source);
// Writes a handle where cau_ntset writes a char pointer. The text has to be read back through
// cau_rtget, since a handle need not be an address.
uint32_t cau_rtset(ca_context *context, const char *source, uint32_t *length, int limit,
                   ca_rhandle *handle);
uint32_t cau_rtget(ca_context *context, char **text, uint32_t *length, int supplied,
                   ca_rhandle handle);
// Returns the new handle itself and not a status, unlike the other text calls here.
ca_rhandle cau_rmcopytext(ca_context *context, const char *source, int32_t length);

#ifdef __cplusplus
}
#endif
