// The fixture of the tool's tests: a scratch directory for every test, the
// tool run as a process inside it, and pictures written and read with stb.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tool_process.h"

namespace tevclitest {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};
void PrintTo(const Rgb& c, std::ostream* os);
bool Near(Rgb a, Rgb b, int tolerance);

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  Picture() = default;
  Picture(int w, int h) : width(w), height(h), rgb(std::size_t(w) * h * 3) {}
  Rgb at(int x, int y) const;
  void set(int x, int y, Rgb c);
};

std::optional<Picture> ReadPicture(const std::string& path);
// `format`: png, bmp, tga or jpg.
void WritePicture(const std::string& path, const Picture& picture, const std::string& format);
// A PNG with an alpha channel: four bytes a pixel.
void WriteRgbaPng(const std::string& path, int width, int height,
                  const std::vector<std::uint8_t>& rgba);

struct PanelSize {
  int width = 0;
  int height = 0;
};
// The width and height of a simulated panel as the capability document that
// the tool prints gives them.
const PanelSize& SimulatedPanelSize();

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ProcessResult run(const std::vector<std::string>& arguments,
                    const std::function<bool()>& interruptWhen = nullptr,
                    int signal = SIGINT) const {
    return RunTool(arguments, dir_, interruptWhen, signal);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The picture a simulated panel displays after a run, if it wrote one.
  std::optional<Picture> panelPicture(int index) const {
    return ReadPicture(path("panel-" + std::to_string(index) + ".png"));
  }

  std::string dir_;
};

// What a run printed, for failure messages.
std::string Said(const ProcessResult& result);

}  // namespace tevclitest
