// Whether a program a test started has ended, and the wait for its end. A program started in the
// background from a shell belongs, once its shell has gone, to whatever adopts orphans, which may
// take seconds to reap it: kill(pid, 0) keeps answering until then, so it is no sign of the end.
// A process that has ended and waits to be reaped counts here as ended.
//
//   process_running        whether the process has not ended yet
//   wait_for_process_end   the wait for its end, woken by the kernel when it comes
//   end_process            SIGTERM, then that wait
//   end_child              end_process for the test's own child, which is then reaped
#pragma once

// Whether the process is there and has not ended (a zombie has ended).
bool process_running(int pid);
// Waits until the process has ended or `timeout_ms` went by; true when it has ended.
bool wait_for_process_end(int pid, int timeout_ms = 20000);
// Asks the process to end (SIGTERM) and waits for it as above.
bool end_process(int pid, int timeout_ms = 20000);
// end_process for a child of the test: one that SIGTERM did not end in time is killed, so the
// test goes on and fails; the child is reaped and its wait status put in `status`. Whether
// SIGTERM ended it.
bool end_child(int pid, int *status = nullptr, int timeout_ms = 20000);
