// The report control behind the COM stand-in: its dispatch interface _DRunner (properties and
// methods by dispatch id), the event source _DRunnerEvents as a connection point, and the
// module's class factory.
#pragma once

#include "ivelmont.h"
#include "win_com.h"

extern const CLSID CLSID_QuendalReportingControl;
extern const IID IID_DRunner, IID_DRunnerEvents;

extern "C" {
HRESULT DllGetClassObject(const CLSID &clsid, const IID &iid, void **out);
HRESULT DllCanUnloadNow();
}
