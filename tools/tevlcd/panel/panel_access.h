// Panels that are attached but that this user may not open: their hidraw
// nodes exist, and the udev rule that hands them to the logged-in user is
// not in place.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The rule that gives the logged-in user the panel's hidraw node and USB device.
constexpr const char* kUdevRuleName = "70-tevlcd.rules";

// Whether this process may open a node for reading and writing.
bool MayOpen(const std::string& node);

// The hidraw nodes (e.g. "/dev/hidraw3") of the panels attached over USB that
// `mayOpen` says this process cannot open, by number.
std::vector<std::string> PanelNodesWithoutAccess(
    const std::function<bool(const std::string&)>& mayOpen = MayOpen);
