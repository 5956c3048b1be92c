// GetPanelInfo: what the capability document says about one panel, with its
// firmware version and device path, as plain C fields.
#include <cstdlib>
#include <cstring>

#include "discovery/hid_enumeration.h"
#include "link/hid_reports.h"
#include "link/panel_binding.h"
#include "state/library_lock.h"
#include "state/module_state.h"
#include "tevlcd.h"

static_assert(kMaxDevices == TEVLCD_MAX_PANELS, "the header tells hosts the library's limit");

namespace {

struct FormatSize {
  const char* name;
  std::int32_t bytesPerPixel;
};
constexpr FormatSize kFormatSizes[] = {{"RGB888", 3}};

std::int32_t BytesPerPixel(const char* format) {
  for (const FormatSize& known : kFormatSizes) {
    if (std::strcmp(format, known.name) == 0) return known.bytesPerPixel;
  }
  return 0;
}

// The table keeps width and height as text; 0 when it is not a number.
std::int32_t Dimension(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 0x7FFFFFFF) return 0;
  return static_cast<std::int32_t>(value);
}

// Copies `text` into a field of `size` bytes, cut so that the NUL fits.
void CopyText(char* field, std::size_t size, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= size) length = size - 1;
  std::memcpy(field, text, length);
  field[length] = '\0';
}

// The code point that starts at text[*i], advancing *i past it. Windows
// paths are UTF-16, so a surrogate pair makes one code point there; a lone
// surrogate becomes U+FFFD.
char32_t NextCodePoint(const std::wstring& text, std::size_t* i) {
  const char32_t c = static_cast<char32_t>(text[(*i)++]);
  if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && *i < text.size()) {
    const char32_t low = static_cast<char32_t>(text[*i]);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++*i;
      return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0xFFFD;
  return c;
}

// Writes `text` as UTF-8 into a field of `size` bytes. A path too long for
// the field is cut after its last whole character that fits, never inside
// one.
void CopyUtf8(char* field, std::size_t size, const std::wstring& text) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = NextCodePoint(text, &i);
    if (c == 0) break;
    char bytes[4];
    std::size_t n = 0;
    if (c < 0x80) {
      bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (used + n >= size) break;
    std::memcpy(field + used, bytes, n);
    used += n;
  }
  field[used] = '\0';
}

// The version text is whatever bytes the panel sent: only printable ASCII
// reaches the host.
void CopyFirmware(char* field, std::size_t size, const char* version) {
  CopyText(field, size, version);
  for (char* c = field; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E) *c = '?';
  }
}

// The 0x82 exchange on a handle of its own, opened and closed here: a
// stream's handle and the start-up state stay as they are.
void ReadFirmware(const std::wstring& path, char* field, std::size_t size) {
  char version[kFirmwareVersionLength + 1] = {};
  const HANDLE handle = OpenHidHandle(path);
  if (IsValidHandle(handle)) {
    QueryFirmwareVersion(handle, version);
    CloseHandle(handle);
  }
  CopyFirmware(field, size, version);
}

std::int32_t FillPanelInfo(std::int32_t index, TevlcdPanelInfo* info) {
  CountPanels();
  ForgetVanishedPanels();
  if (!IsIndexOfPresentDevice(index) || panelStates[index].foundHidPath.empty()) {
    return TEVLCD_ERROR_NO_SUCH_PANEL;
  }
  const std::wstring& path = panelStates[index].foundHidPath;
  const CapabilityRecord& entry = capabilities[index];
  info->width = Dimension(entry.width);
  info->height = Dimension(entry.height);
  info->bytesPerPixel = BytesPerPixel(entry.format);
  CopyText(info->format, sizeof info->format, entry.format);
  CopyText(info->model, sizeof info->model, entry.name);
  CopyUtf8(info->path, sizeof info->path, path);
  ReadFirmware(path, info->firmware, sizeof info->firmware);
  return TEVLCD_OK;
}

}  // namespace

extern "C" TEVLCD_API std::int32_t GetPanelInfo(std::int32_t index, TevlcdPanelInfo* info) {
  // The count, the capability table and the paths found are the other
  // calls' too.
  const LibraryLockHeld held;
  if (held.reentered) return TEVLCD_ERROR_REENTERED;
  if (index < 0 || index >= kMaxDevices || info == nullptr || info->size < sizeof *info) {
    return TEVLCD_ERROR_BAD_ARGUMENT;
  }
  try {
    return FillPanelInfo(index, info);
  } catch (...) {
    // Out of memory while the panels were searched.
    return TEVLCD_ERROR_NO_SUCH_PANEL;
  }
}
