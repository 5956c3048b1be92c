// The library's enumeration, linked from its own sources, against the HID
// devices that the system itself lists. Their vendor and product IDs are read
// from the device paths ("...#vid_845e&pid_0001#..."), independently of the
// attribute queries that the library makes, and the library's filter must
// find exactly the paths that carry each pair.
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <map>
#include <string>
#include <utility>

#include "discovery/hid_enumeration.h"
#include "host_checks.h"
#include "state/module_state.h"

namespace {

using IdPair = std::pair<std::int32_t, std::int32_t>;

// Reads the four hex digits after `key` ("vid_" or "pid_"), case aside.
bool ReadIdField(const std::wstring& path, const wchar_t* key, std::int32_t* id) {
  std::wstring lower;
  for (wchar_t c : path) lower.push_back(static_cast<wchar_t>(std::towlower(c)));
  const std::size_t at = lower.find(key);
  if (at == std::wstring::npos || at + 4 + 4 > lower.size()) return false;
  const std::wstring digits = lower.substr(at + 4, 4);
  if (digits.find_first_not_of(L"0123456789abcdef") != std::wstring::npos) return false;
  *id = static_cast<std::int32_t>(std::wcstol(digits.c_str(), nullptr, 16));
  return true;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string Describe(const PathList& paths) {
  std::string out;
  for (const std::wstring& path : paths) out += "\n    " + Narrow(path);
  return out.empty() ? " (none)" : out;
}

std::string Hex(IdPair ids) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(ids.first),
                static_cast<unsigned>(ids.second));
  return text;
}

}  // namespace

void RunEnumerationChecks(CheckLog& log) {
  MarkStep("enumeration");
  const PathList all = ListHidInterfacePaths();
  log.Check(!all.empty(), "ListHidInterfacePaths: the system's HID devices are listed");

  // The paths of each ID pair, in search order.
  std::map<IdPair, PathList> byIds;
  for (const std::wstring& path : all) {
    IdPair ids;
    if (ReadIdField(path, L"vid_", &ids.first) && ReadIdField(path, L"pid_", &ids.second)) {
      byIds[ids].push_back(path);
    }
  }
  log.Check(!byIds.empty(), "device paths carry vendor and product IDs", Describe(all));

  for (const auto& [ids, expected] : byIds) {
    const PathList found = FilterPathsByVidPid(ids.first, ids.second);
    log.Check(found == expected, "FilterPathsByVidPid " + Hex(ids) + ": the paths with these IDs",
              "expected" + Describe(expected) + "\n  found" + Describe(found));
    // The 16-bit attribute is widened without sign; a wider argument matches nothing.
    const PathList wide = FilterPathsByVidPid(ids.first + 0x10000, ids.second);
    log.Check(wide.empty(), "FilterPathsByVidPid " + Hex(ids) + " + 0x10000: nothing",
              "found" + Describe(wide));
  }

  // None of the system's devices is a panel: nothing is counted and no slot
  // is written.
  const std::int32_t count = EnumerateSupportedDevices();
  bool slotsUntouched = true;
  for (const DeviceSlot& slot : deviceSlots) {
    slotsUntouched = slotsUntouched && slot.vid == 0 && slot.pid == 0 && !slot.registered;
  }
  log.Check(count == 0 && slotsUntouched, "EnumerateSupportedDevices: no panel counted",
            "returned " + std::to_string(count));
}
