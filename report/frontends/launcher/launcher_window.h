// The "Run Report" dialog on the toolkit's windows: the report, connection and server, Set
// Options, Run and Help; it runs until it is closed or a run closes it.
#pragma once

#include <string>

#include "launcher.h"

int RunLauncherWindow(CRunReportDialog &dialog, const std::string &help_file);
