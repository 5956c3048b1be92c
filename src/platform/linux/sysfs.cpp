/*
 * Reads devices straight from the sysfs tree with plain file and directory calls. Listing walks
 * the hidraw class directory, resolves each entry to its real place in the device tree and takes
 * the node name from its uevent file. That resolved path matters afterwards, because the search
 * for a parent device works by cutting components off the text of the path. Both root strings are
 * read anew on each call, so a change takes effect at the next one.
 */
#include "platform/linux/sysfs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

std::string sysfsRoot = "/sys";
std::string deviceNodeRoot = "/dev";

namespace {

// "hidraw12" -> 12; -1 for anything else.
int HidrawNumber(const char* name) {
  static const char kPrefix[] = "hidraw";
  const std::string text(name);
  // sizeof counts the terminating NUL, so 7 - 1 = 6 characters are compared.
  if (text.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return -1;
  const std::string digits = text.substr(sizeof kPrefix - 1);
  // Six digits give at most 999999, which atoi can return without overflow.
  if (digits.empty() || digits.size() > 6) return -1;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::atoi(digits.c_str());
}

}  // namespace

std::vector<HidrawNode> ListHidrawNodes() {
  std::vector<HidrawNode> nodes;
  const std::string classDirectory = sysfsRoot + "/class/hidraw";
  DIR* directory = opendir(classDirectory.c_str());
  if (directory == nullptr) return nodes;  // no hidraw in this kernel: no HID devices
  while (const dirent* entry = readdir(directory)) {
    const int number = HidrawNumber(entry->d_name);
    // This also drops the "." and ".." entries that readdir returns.
    if (number < 0) continue;
    const std::string sysfsPath = ResolvedPath(classDirectory + "/" + entry->d_name);
    // The node is named as udev and devtmpfs name it, after the kernel's DEVNAME.
    std::string nodeName = UeventValue(sysfsPath, "DEVNAME");
    if (nodeName.empty()) nodeName = entry->d_name;
    nodes.push_back(HidrawNode{number, sysfsPath, deviceNodeRoot + "/" + nodeName});
  }
  closedir(directory);
  // Sorting by number puts hidraw2 before hidraw10, which sorting by name would not.
  std::sort(nodes.begin(), nodes.end(),
            [](const HidrawNode& a, const HidrawNode& b) { return a.number < b.number; });
  return nodes;
}

bool ReadAttribute(const std::string& directory, const char* name, std::string* value) {
  std::ifstream file(directory + "/" + name);
  if (!file) return false;
  std::getline(file, *value);
  // An empty file sets failbit but not badbit, so it counts as read, with an empty value.
  return !file.bad();
}

std::string UeventValue(const std::string& directory, const char* key) {
  std::ifstream file(directory + "/uevent");
  // With the "=" included, a key of "DEV" does not match a "DEVNAME=" line.
  const std::string prefix = std::string(key) + "=";
  std::string line;
  while (std::getline(file, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
  }
  return std::string();
}

bool IsDeviceDirectory(const std::string& directory) {
  return access((directory + "/uevent").c_str(), F_OK) == 0;
}

std::string ParentDeviceDirectory(const std::string& directory) {
  const std::string top = ResolvedPath(sysfsRoot + "/devices");
  std::string current = directory;
  for (;;) {
    const std::size_t slash = current.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return std::string();
    current.erase(slash);
    // Comparing lengths is enough only if the starting path is resolved and lies below top. From
    // /sys/devices/a/hidraw/hidraw3 the walk tries /sys/devices/a/hidraw, then /sys/devices/a, and
    // gives up on reaching /sys/devices.
    if (current.size() <= top.size()) return std::string();
    if (IsDeviceDirectory(current)) return current;
  }
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}
