// What unloading releases of the panels: the library's handles on them and
// the memory of the device records.
#pragma once

// Ends every stream, releases the device records, then closes the WinUSB
// interface files and destroys their sets, so that a host that unloads the
// library leaves no handle on a panel behind.
void ReleaseModuleState();
