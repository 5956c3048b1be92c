/*
 * Builds the string by letting each widget's kind append what it draws from, then a mark for stale
 * values and a separator.
 */
#include "dashboard/drawn_inputs.h"

#include <cstring>

namespace tevcli {

// A number exactly, as its bytes; a missing one as a byte no number starts with.
void AddInputNumber(std::string& inputs, const std::optional<double>& number) {
  if (!number) {
    inputs += '-';
    return;
  }
  char bytes[sizeof(double)];
  // Bytes are compared, not values, so 0.0 and -0.0 count as different inputs.
  std::memcpy(bytes, &*number, sizeof bytes);
  inputs += '=';
  inputs.append(bytes, sizeof bytes);
}

bool ShowsStale(const Widget& w, const SensorValues& values) {
  for (const FormatPiece& piece : w.shows.pieces) {
    if (piece.sensor.empty()) continue;
    const SensorReading* reading = values.find(piece.sensor);
    if (reading != nullptr && reading->stale) return true;
  }
  return false;
}

std::string DrawnInputs(const Theme& theme, const SensorValues& values, const History& history) {
  std::string inputs;
  for (const Widget& w : theme.widgets) {
    if (w.kind->inputs != nullptr) w.kind->inputs(w, values, history, inputs);
    // A value can stay the same while it turns stale; without this mark the dimmed widget would
    // not be drawn.
    if (ShowsStale(w, values)) inputs += 's';
    inputs += '|';
  }
  return inputs;
}

}  // namespace tevcli
