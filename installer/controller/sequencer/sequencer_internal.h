// What the sequencer's own files share: the message texts, the error record, the command-line
// reader, and the installation sequence that the control built-ins call into.
#pragma once

#include "pendrax_model.h"
#include "vantrel_sequencer.h"

#include <string>

namespace vantrel {

// Evaluation kinds of the scripts the controller runs.
enum Kind : uint32_t {
    kVerify = 1, kInstall = 2, kDeinstall = 3, kStartup = 4, kBeforeVerify = 5, kAfterVerify = 6,
    kAfterInstall = 7, kBeforeDeinstall = 8, kAfterDeinstall = 9, kExecute = 10, kShutdown = 11, kText = 12
};

std::string message(yvsqrecord *sequencer, uint32_t number);
// The main message and the detail (either may be empty), the error flag set.
void record_error(yvsqrecord *sequencer, const std::string &main, const std::string &detail);
void record_error(yvsqrecord *sequencer, uint32_t main, uint32_t detail);
// The joined error text in a back-end block for the caller, or none.
char *error_text(yvsqrecord *sequencer);
char *block(const std::string &text);

// Reads the command line into the sequencer: 0, or -1 with the error recorded.
int32_t parse_command_line(yvsqrecord *sequencer, int32_t argc, char **argv);

// The installation sequence.
int32_t run_install(yvsqrecord *sequencer, const char *names, int32_t mode);
int32_t run_deinstall(yvsqrecord *sequencer, const char *names, int32_t mode);
yvvl verify_product(yvsqrecord *sequencer, yvvl product, yvvl caller, uint32_t flags, int32_t internally);
yvvl install_product(yvsqrecord *sequencer, yvvl product, uint32_t flags);
yvvl deinstall_registration(yvsqrecord *sequencer, yvvl registration, yvvl caller, uint32_t flags,
                            int32_t internally);
yvvl run_phase_script(yvsqrecord *sequencer, uint32_t kind);
yvvl execute_script(yvsqrecord *sequencer, yvnsspace *space, yvvl product, const char *path, uint32_t flags,
                    uint32_t caller_kind, void *extra);
yvvl evaluate_text(yvsqrecord *sequencer, const char *text);
// The start-up script's outcome judged: 0, or 1 with the error recorded.
int32_t check_startup(yvsqrecord *sequencer, yvvl outcome);
// A script outcome that fails its step: shown, recorded, 29; else 0.
int32_t check_outcome(yvsqrecord *sequencer, yvvl outcome);
void release_outcome(yvsqrecord *sequencer, yvvl outcome);
// The scopes still held, released when the sequencer ends.
void end_sequence(yvsqrecord *sequencer);

// The registration namespace of the sequencer's installation mode.
yvnsspace *registrations_of_mode(yvsqrecord *sequencer);

// The products of a namespace as a comma-separated list of the top-level entries.
std::string product_names(yvsqrecord *sequencer, yvnsspace *space, int32_t all);

}  // namespace vantrel
