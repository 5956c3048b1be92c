// What a frame of a theme is drawn from, as one string: the texts as they
// show, the gauges' positions, the graphs' histories and the clocks' hands.
// Two moments with the same inputs draw the same frame, so the second is
// neither drawn nor sent.
#pragma once

#include <optional>
#include <string>

#include "dashboard/history.h"
#include "dashboard/theme.h"
#include "sensors/sensor_reading.h"

namespace tevcli {

// Each widget's inputs, as its kind's row tells them.
std::string DrawnInputs(const Theme& theme, const SensorValues& values, const History& history);

// True when a sensor the widget shows holds a stale value (a source's last
// good one, kept through failures): the widget is drawn dimmed.
bool ShowsStale(const Widget& w, const SensorValues& values);

// Adds a number as the inputs compare it: exactly, or missing.
void AddInputNumber(std::string& inputs, const std::optional<double>& number);

}  // namespace tevcli
