#include "simulation/panel_pictures.h"

#include <stb_image_write.h>

#include <filesystem>
#include <system_error>

#include "floor/panel_name.h"
#include "floor/tool_error.h"
#include "panel/pixel_format.h"

namespace tevcli {
namespace {

const PanelCapability* CapabilityOf(const std::vector<PanelCapability>& capabilities, int index) {
  for (const PanelCapability& c : capabilities) {
    if (c.index == index) return &c;
  }
  return nullptr;
}

}  // namespace

void WritePanelPictures(const std::vector<const std::vector<std::uint8_t>*>& frames,
                        const std::vector<PanelCapability>& capabilities,
                        const std::string& directory, std::ostream& out) {
  for (int index = 0; index < static_cast<int>(frames.size()); ++index) {
    const std::vector<std::uint8_t>* frame = frames[index];
    if (frame == nullptr) continue;
    const std::string panel = PanelName(index) + ": ";
    const PanelCapability* capability = CapabilityOf(capabilities, index);
    const auto format = capability ? ParsePixelFormat(capability->format) : std::nullopt;
    if (!format) {
      out << panel << "its pixel format is not known, so its frame cannot be shown\n";
      continue;
    }
    const std::size_t expected = FrameSize(*format, capability->width, capability->height);
    const auto image = DecodeFrame(*frame, *format, capability->width, capability->height);
    if (!image) {
      out << panel << "the last frame has " << frame->size() << " bytes, not " << expected << " ("
          << capability->width << " x " << capability->height << " " << capability->format
          << "); no picture written\n";
      continue;
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    const std::string path =
        (std::filesystem::path(directory) / ("panel-" + std::to_string(index) + ".png")).string();
    if (!stbi_write_png(path.c_str(), image->width, image->height, 3, image->pixels.data(),
                        image->width * 3)) {
      throw ToolError("cannot write '" + path + "'");
    }
    out << panel << "displays " << path << " (" << image->width << " x " << image->height << ")\n";
  }
}

}  // namespace tevcli
