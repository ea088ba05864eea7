// The installer's sequencer: the yvsq calls through which the installer application creates
// one sequencer, starts it from the command line, runs installations and de-installations,
// writes the result file and ends it. The record is opaque to the application; the controller's
// built-ins reach it through the script session it begins with.
#pragma once

#include "pendrax.h"

#include <cstdint>

extern "C" {

typedef struct yvsqrecord {
    yvinsession session;  // interpreter context, instance, message state and the bridge's fields
    char language_specification[257];
    char language_abbreviation[5];
    char initial_directory[260];
    char installer_directory[260];
    char home_base[260];
    char home_directory[260];
    char shared_home_directory[260];
    int32_t silent;
    int32_t switch_homes;
    char *products_directory;
    char *install_list;
    char *deinstall_list;
    int32_t error_flag;
    char *error_message;
    char *error_detail;
    char megabyte_letter[16];
    char kilobyte_letter[16];
    int32_t verbose;
    int32_t result_code;
    int32_t logging;
    char *response_source;
    char *response_destination;
    int32_t recording;
    int32_t installation_mode;
    int32_t attended;
    int32_t silent_impossible;
    int32_t minimized;
    char *result_file;
    char action_switch[21];
    int32_t product_search;
    char platform_name[8];
    int32_t progress_done;
    int32_t progress_total;
    int32_t cancel;
    char default_directory[260];  // of change_directory without an argument
    uint32_t space_counter;
    void *scopes;                 // the scope table of the installation sequence
    void *listed;                 // the namespace of the products yvsqgap read from a file
    int32_t products_unread;      // the product file of the products directory could not be read
    int32_t products_line;        // and the line where its reading stopped
} yvsqrecord;

// The language callback: the dialog context to use from now on, or 0 when it cannot switch.
typedef void *(*yvsq_language_callback)(void *dialog_context, const char *abbreviation);

int32_t yvsqin(void *dialog_context, const char *program_path, const char *language, yvsqrecord **sequencer,
               char **error_text);
int32_t yvsqsi(yvsqrecord *sequencer, int32_t argc, char **argv, yvsq_language_callback callback, int32_t *mode,
               char **list, char **error_text);
int32_t yvsqip(yvsqrecord *sequencer, const char *products, int32_t mode, char **error_text);
int32_t yvsqdp(yvsqrecord *sequencer, const char *registrations, int32_t mode, char **error_text);
int32_t yvsqpxt(yvsqrecord *sequencer, int32_t *result_code);
int32_t yvsqds(yvsqrecord *sequencer);
int32_t yvsqcl(yvsqrecord *sequencer);
int32_t yvsqspl(yvsqrecord *sequencer, const char *products_path);
void yvsqsls(yvsqrecord *sequencer, int32_t logging, int32_t verbose);
void *yvsqgap(yvsqrecord *sequencer, const char *list_file);
void *yvsqgip(yvsqrecord *sequencer, const char *list_file);
uint32_t yvsqugvs(yvsqrecord *sequencer);
const char *yvsqugpl(yvsqrecord *sequencer);
const char *yvsqugoh(yvsqrecord *sequencer);
int32_t yvsquri(yvsqrecord *sequencer);
int32_t yvsqgcn(void *ignored, char **company);
int32_t yvsqasp(yvsqrecord *sequencer, uint32_t *space);
int32_t yvsqcla(void *ignored, char **abbreviation);
const char *yvsqgos(void);
int32_t yvsqsrv(const char *root, const char *key, const char *name, const char *text);
int32_t yvsqps(yvsqrecord *sequencer);
int32_t yvsqevs(yvsqrecord *sequencer, const char *text);

// The sequencer of a script session, or none when the session was made without one.
yvsqrecord *vantrel_sequencer_of(yvinsession *session);

}  // extern "C"
