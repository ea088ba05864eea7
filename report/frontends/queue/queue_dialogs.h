// The queue manager's modal dialogs on the toolkit: choosing a queue, a job's details, the
// schedule, the server's status and load, the shutdown question, the administrator password,
// saving a job's output and the preferences sheet. Each runs until the user ends it; the
// checks they make are those of dialog_rules.h.
#pragma once

#include <string>

#include "dialog_rules.h"
#include "queue_document.h"

struct ut_context;

// A numbered message box over the active window: icon 1 stop, 2 exclamation, 3 information;
// 6 or 7 for a Yes/No question, else 1.
int QueueMessageBox(const std::string &text, int icon, bool yes_no);

// 136: the queue named is opened through the document; false when the dialog was cancelled.
bool RunOpenQueueDialog(ut_context *tk, CKvxSrvDoc &doc, const CRecentQueueList &recent);
// 143 at start-up: 1 when the queue named was opened, 2 cancelled, 8 not now; *show_again
// the check box's state.
int RunStartupQueueDialog(ut_context *tk, CKvxSrvDoc &doc, const CRecentQueueList &recent, bool *show_again);
// 142 for current and past jobs, 147 for scheduled ones (list mode 2).
void RunJobDetailsDialog(ut_context *tk, const CQueueJob &row, int list_mode);
// 165: true with the chosen schedule.
bool RunScheduleDialog(ut_context *tk, schedule_values *values);
// 135 with the server's status; an administrator's changed load is sent.
void RunServerStatusDialog(ut_context *tk, CKvxSrvDoc &doc);
// 139: true with *wait 1 to let running jobs finish, 0 to stop at once.
bool RunShutdownDialog(ut_context *tk, int *wait);
// 138: the password changed through the document; false when cancelled.
bool RunPasswordDialog(ut_context *tk, CKvxSrvDoc &doc);
// The output's local file: true with the path chosen (its folder exists; an existing file is
// replaced only when the user says so).
bool RunSaveOutputDialog(ut_context *tk, std::string *path);
// The preferences sheet's three pages in one window; true with the values chosen (checked).
bool RunPreferencesSheet(ut_context *tk, queue_preferences *values, const CRecentQueueList &recent);
