// Device nodes over udev's device tree. A DEVINST stands for one device's
// syspath; its parent is udev's parent of it, and its device ID is made in
// the Windows manner from what udev says of it, so that a USB device reads
// "USB\VID_0B05&PID_1988\3-1" and one of its interfaces
// "USB\VID_0B05&PID_1988&MI_01\3-1:1.1".
#pragma once

#include <string>

#include "platform/platform.h"

// The node of a syspath, made on first use; 0 when memory runs out.
DEVINST NodeOfSyspath(const std::string& syspath);
