#include "support/invariants.h"

#include <cctype>

namespace tevtest {
namespace {

// "%d" stands for a signed decimal, "%s" for the version text: up to 16
// characters of any value but 0, line feeds among them, since the library
// passes on the panel's bytes as they are.
const char* const kLibraryMessages[] = {
    "[DADOZI][dll] hDevInfo Failed , error code = %d\n",
    "[DADOZI][dll] FW Verison = %s\n",
    "[DADOZI][dll] Index Failed\n",
    "[DADOZI][dll] TEVWinUSBInfo.deviceInfo %d Failed , error code = %d\n",
    "[DADOZI][dll] TEVWinUSBInfo.detailData %d Failed , error code = %d\n",
    "[DADOZI][dll] TEVWinUSBInfo.intfHandle %d Failed , error code = %d\n",
    "[DADOZI][dll] TEVWinUSBInfo.interfaceData %d Failed , error code = %d\n",
    "[DADOZI][dll] i = %d, error code = %d\n",
};

constexpr std::size_t kLongestVersion = 16;

// Whether text from `t` on matches format from `f` on. A "%s" tries every
// length it may have, so that a version ending in a line feed still leaves
// the message's own line feed to match.
bool MatchesFrom(const std::string& text, std::size_t t, const std::string& format, std::size_t f) {
  for (; f < format.size(); ++f) {
    if (format.compare(f, 2, "%d") == 0) {
      if (t < text.size() && text[t] == '-') ++t;
      const std::size_t digits = t;
      while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
      if (t == digits) return false;
      ++f;
    } else if (format.compare(f, 2, "%s") == 0) {
      for (std::size_t n = 0; n <= kLongestVersion && t + n <= text.size(); ++n) {
        if (n > 0 && text[t + n - 1] == '\0') return false;
        if (MatchesFrom(text, t + n, format, f + 2)) return true;
      }
      return false;
    } else if (t >= text.size() || text[t++] != format[f]) {
      return false;
    }
  }
  return t == text.size();
}

bool Matches(const std::string& text, const std::string& format) {
  return MatchesFrom(text, 0, format, 0);
}

}  // namespace

bool IsLibraryMessage(const std::string& text) {
  for (const char* format : kLibraryMessages) {
    if (Matches(text, format)) return true;
  }
  return false;
}

std::string LeftOpenWrongly(const tevsim::World& world, const TevlcdInternals& internals) {
  int files = 0;
  int sets = 0;
  int hid = 0;
  int events = 0;
  int interfaces = 0;
  for (const tevsim::OpenHandle& handle : world.openHandles()) {
    if (handle.kind == "winusb-file") {
      ++files;
    } else if (handle.kind == "devinfo") {
      ++sets;
    } else if (handle.kind == "hid") {
      ++hid;
    } else if (handle.kind == "event") {
      ++events;
    } else if (handle.kind == "winusb") {
      ++interfaces;
    } else {
      return "a " + handle.kind + " handle is open";
    }
  }
  int opened = 0;
  int heldSets = 0;
  int streamHid = 0;
  int streams = 0;
  for (int i = 0; i < kMaxDevices; ++i) {
    opened += internals.winusbOpened[i] ? 1 : 0;
    heldSets += IsValidHandle(internals.winUsbInfo->deviceInfo[i]) ? 1 : 0;
    const PanelStream& stream = internals.panelStates[i].stream;
    if (!stream.open) continue;
    ++streams;
    streamHid += IsValidHandle(stream.hidHandle) ? 1 : 0;
  }
  if (hid != streamHid) {
    return std::to_string(hid) + " HID handles open for " + std::to_string(streamHid) + " streams";
  }
  // A stream keeps two events: one for its frames, one for its 0x7F reports.
  if (events != 2 * streams || interfaces != streams) {
    return std::to_string(events) + " events and " + std::to_string(interfaces) +
           " interface handles open for " + std::to_string(streams) + " streams";
  }
  if (files != opened) {
    return std::to_string(files) + " interface files open for " + std::to_string(opened) +
           " opened indices";
  }
  if (sets != heldSets) {
    return std::to_string(sets) + " sets open, " + std::to_string(heldSets) + " held";
  }
  return "";
}

std::string BrokenInvariant(const tevsim::World& world, const TevlcdInternals& internals,
                            std::size_t firstMessage) {
  if (world.hangs() != 0) return "a wait that would never end";
  if (!world.misuse().empty()) return "misuse: " + world.misuse().front();
  if (world.requestsUnderWay() != 0) {
    return std::to_string(world.requestsUnderWay()) + " requests under way between calls";
  }
  const std::string open = LeftOpenWrongly(world, internals);
  if (!open.empty()) return open;
  const auto messages = world.debugMessages();
  for (std::size_t m = firstMessage; m < messages.size(); ++m) {
    if (!IsLibraryMessage(messages[m])) return "not a message of the library: " + messages[m];
  }
  return "";
}

}  // namespace tevtest
