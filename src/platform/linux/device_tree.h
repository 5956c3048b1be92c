// Device nodes over the sysfs device tree. A DEVINST stands for one device
// directory of sysfs; its parent is the nearest device directory above, and
// its device ID is made in the Windows manner from what sysfs says of it, so
// that a USB device reads "USB\VID_0B05&PID_1988\3-1" and one of its
// interfaces "USB\VID_0B05&PID_1988&MI_01\3-1:1.1".
#pragma once

#include <string>

#include "platform/platform.h"

// The node of a device directory, made on first use; 0 when memory runs out.
DEVINST NodeOfDirectory(const std::string& directory);

// The device ID of a device directory; empty when it is gone.
std::string DeviceIdOfDirectory(const std::string& directory);
