/*
 * Helpers for the command-line tool's tests. Pictures pass through stb_image as packed RGB bytes,
 * and each test gets a temporary directory, made in SetUp and deleted in TearDown. The panel size
 * is read from the capability document the tool itself prints, so expected sizes follow what it
 * reports.
 */
#include "cli_test.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tevclitest {

void PrintTo(const Rgb& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

Rgb Picture::at(int x, int y) const {
  // Rows follow one another at 3 bytes a pixel: at width 320, pixel (2, 1) starts at (1 * 320 + 2)
  // * 3 = 966. x and y must lie inside the picture.
  const std::size_t i = (std::size_t(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

void Picture::set(int x, int y, Rgb c) {
  const std::size_t i = (std::size_t(y) * width + x) * 3;
  rgb[i] = c.r;
  rgb[i + 1] = c.g;
  rgb[i + 2] = c.b;
}

std::optional<Picture> ReadPicture(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // Asking for 3 channels makes stb_image convert grey or alpha files to RGB, so the buffer holds
  // w * h * 3 bytes; n receives the file's own count.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (data == nullptr) return std::nullopt;
  Picture picture(w, h);
  std::copy(data, data + picture.rgb.size(), picture.rgb.begin());
  stbi_image_free(data);
  return picture;
}

void WritePicture(const std::string& path, const Picture& p, const std::string& format) {
  int ok = 0;
  if (format == "png") ok = stbi_write_png(path.c_str(), p.width, p.height, 3, p.rgb.data(), 0);
  if (format == "bmp") ok = stbi_write_bmp(path.c_str(), p.width, p.height, 3, p.rgb.data());
  if (format == "tga") ok = stbi_write_tga(path.c_str(), p.width, p.height, 3, p.rgb.data());
  if (format == "jpg") ok = stbi_write_jpg(path.c_str(), p.width, p.height, 3, p.rgb.data(), 95);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

void WriteRgbaPng(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgba) {
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), 0)) {
    throw std::runtime_error("cannot write " + path);
  }
}

const PanelSize& SimulatedPanelSize() {
  // Runs the tool once per test process; a throw leaves the static unset, so the next call tries
  // again.
  static const PanelSize size = [] {
    const std::string dir = std::filesystem::temp_directory_path() / "tevlcd-cli-size-XXXXXX";
    std::vector<char> name(dir.begin(), dir.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
    const ProcessResult caps = RunTool({"--simulate", "1", "caps"}, name.data());
    std::filesystem::remove_all(name.data());
    TiXmlDocument doc;
    doc.Parse(caps.out.c_str());
    const TiXmlElement* device =
        TiXmlHandle(&doc).FirstChildElement("root").FirstChildElement("device").ToElement();
    const TiXmlElement* width = device ? device->FirstChildElement("width") : nullptr;
    const TiXmlElement* height = device ? device->FirstChildElement("height") : nullptr;
    // TiXmlHandle passes null along its chain, so a missing root or device also ends here, as does
    // an element without text.
    if (!width || !height || !width->GetText() || !height->GetText()) {
      throw std::runtime_error("no panel size in the capability document:\n" + caps.out);
    }
    return PanelSize{std::atoi(width->GetText()), std::atoi(height->GetText())};
  }();
  return size;
}

void CliTest::SetUp() {
  std::string pattern = std::filesystem::temp_directory_path() / "tevlcd-cli-XXXXXX";
  // mkdtemp fills in the XXXXXX in place. dir_ is set only after it succeeds, so TearDown, which
  // runs even after a failed SetUp, then deletes nothing.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  dir_ = pattern;
}

void CliTest::TearDown() {
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

std::string Said(const ProcessResult& result) {
  return "exit " + std::to_string(result.status) + "\n--- stdout\n" + result.out + "--- stderr\n" +
         result.err;
}

}  // namespace tevclitest
