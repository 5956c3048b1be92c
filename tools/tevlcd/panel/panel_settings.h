// The owner's settings for the panels: which way up each one is mounted,
// read from panels.toml in $XDG_CONFIG_HOME/tevlcd/ (~/.config/tevlcd/):
//
//   rotate = 180               # every panel without a table of its own
//   [panel."/dev/hidraw3"]     # one panel, by its path as `tevlcd list` prints it
//   rotate = 90
//
// Every verb that sends pixels turns them by this, unless told otherwise.
#pragma once

#include <optional>
#include <string>

#include "panel/panel_info.h"
#include "panel/panel_library.h"

namespace tevcli {

// Where the settings are read from; empty when neither XDG_CONFIG_HOME nor
// HOME names a folder. A file that is not there holds no settings.
std::string PanelSettingsFile();

// The clockwise turn, 0, 90, 180 or 270, that every frame for `panel`
// takes: `fromOption` when given (the file is then not read), else the
// panel's own table in the settings file, else the file's `rotate`, else 0.
// Throws ToolError "FILE:LINE:COLUMN: what is wrong" for a broken file.
int PanelRotation(const PanelInfo& panel, std::optional<int> fromOption);

// The same for the panel at `index`, or with TEVLCD_ALL_PANELS for every
// panel, which must then agree, since they are sent the same frame. Throws
// ToolError as PanelRotation does, and when the panels disagree.
int PanelsRotation(const PanelLibrary& library, int index, std::optional<int> fromOption);

}  // namespace tevcli
