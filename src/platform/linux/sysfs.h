// The kernel's view of the devices, read from sysfs: the hidraw nodes, the
// device directories they hang below, and the attributes of those.
#pragma once

#include <string>
#include <vector>

// Where sysfs and the device nodes are: "/sys" and "/dev". Tests point them
// at a tree of their own.
extern std::string sysfsRoot;
extern std::string deviceNodeRoot;

struct HidrawNode {
  int number;              // N of hidrawN
  std::string sysfsPath;   // its class device directory, symbolic links resolved
  std::string devicePath;  // the node that opens it: /dev/hidrawN
};

// Every hidraw node present, by number, so that the order is stable from one
// search to the next while nothing is plugged or unplugged.
std::vector<HidrawNode> ListHidrawNodes();

// The contents of a one-line attribute file, without the line end. False when
// the file cannot be read.
bool ReadAttribute(const std::string& directory, const char* name, std::string* value);

// The value of KEY=value in the directory's uevent file; empty when absent.
std::string UeventValue(const std::string& directory, const char* key);

// A directory of sysfs that stands for a device has a uevent file; the
// directories between devices ("hidraw", "power", ...) have none.
bool IsDeviceDirectory(const std::string& directory);

// The nearest device directory above `directory`; empty at the top of the
// device tree.
std::string ParentDeviceDirectory(const std::string& directory);

// The path with its symbolic links resolved, or the path itself when it
// does not resolve (the device is gone).
std::string ResolvedPath(const std::string& path);
