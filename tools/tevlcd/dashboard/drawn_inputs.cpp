/*
 * Walks the theme's widgets in order and appends the values each takes from the readings, the
 * history or the local time, closing each widget with a '|'. Neither colours nor positions go in,
 * so two strings can be compared only for the same theme.
 */
#include "dashboard/drawn_inputs.h"

#include <cstring>

#include "dashboard/format_string.h"

namespace tevcli {
namespace {

// A number exactly, as its bytes; a missing one as a byte no number starts with.
void AddNumber(std::string& inputs, const std::optional<double>& number) {
  if (!number) {
    inputs += '-';
    return;
  }
  // The number's bytes have a fixed length, so one that happens to equal '|' is not taken for the
  // end of the widget.
  char bytes[sizeof(double)];
  std::memcpy(bytes, &*number, sizeof bytes);
  inputs += '=';
  inputs.append(bytes, sizeof bytes);
}

}  // namespace

std::string DrawnInputs(const Theme& theme, const SensorValues& values, const History& history) {
  std::string inputs;
  for (const Widget& w : theme.widgets) {
    switch (w.kind) {
      case Widget::Kind::Text: {
        const std::string shown = Format(w.text, values);
        // The length in front keeps a text that itself holds a '|' apart from what follows: "47"
        // goes in as 2:47.
        inputs += std::to_string(shown.size()) + ':' + shown;
        break;
      }
      case Widget::Kind::Bar:
      case Widget::Kind::Ring: {
        const SensorReading* reading = values.find(w.sensor);
        AddNumber(inputs, reading != nullptr ? reading->number : std::nullopt);
        break;
      }
      case Widget::Kind::Graph: {
        const auto& kept = history.of(w.sensor);
        inputs += std::to_string(kept.size()) + ':';
        for (const std::optional<double>& value : kept) AddNumber(inputs, value);
        break;
      }
      case Widget::Kind::Clock: {
        const std::tm& t = values.localTime;
        inputs += std::to_string(t.tm_hour) + ':' + std::to_string(t.tm_min);
        if (w.secondHand) inputs += ':' + std::to_string(t.tm_sec);
        break;
      }
      case Widget::Kind::Picture:  // the same every frame
        break;
    }
    inputs += '|';
  }
  return inputs;
}

}  // namespace tevcli
