/*
 * Holds a bounded queue of values for each graphed sensor, one entry a frame, oldest first. follow
 * has to come first: it sets the capacities that add and prime walk over, and without them both
 * store nothing. prime fills only queues that are still empty, so it has to run before the first
 * add.
 */
#include "dashboard/history.h"

#include <algorithm>
#include <cmath>

namespace tevcli {

void History::follow(const Theme& theme) {
  capacity_.clear();
  for (const Widget& w : theme.widgets) {
    if (w.kind->history == nullptr) continue;
    const HistorySpan span = w.kind->history(w);
    // One more than the intervals, since both ends count: 60 seconds at an interval of 1 keep 61
    // values; 10 seconds at 3 round up to 4 intervals and keep 5.
    const auto frames = static_cast<std::size_t>(std::ceil(span.seconds / theme.interval)) + 1;
    std::size_t& kept = capacity_[span.sensor];
    kept = std::max(kept, frames);
  }
  // What was gathered before a reload stays for the sensors still shown.
  for (auto it = values_.begin(); it != values_.end();) {
    const auto capacity = capacity_.find(it->first);
    if (capacity == capacity_.end()) {
      it = values_.erase(it);
      continue;
    }
    while (it->second.size() > capacity->second) it->second.pop_front();
    ++it;
  }
}

void History::add(const SensorValues& values) {
  for (const auto& [sensor, capacity] : capacity_) {
    const SensorReading* reading = values.find(sensor);
    std::deque<std::optional<double>>& kept = values_[sensor];
    // A missing sensor still takes its slot, so that entries stay one frame apart.
    kept.push_back(reading != nullptr ? reading->number : std::nullopt);
    while (kept.size() > capacity) kept.pop_front();
  }
}

void History::prime(const SensorPast& past) {
  for (const auto& [sensor, capacity] : capacity_) {
    const auto before = past.find(sensor);
    std::deque<std::optional<double>>& kept = values_[sensor];
    if (before == past.end() || !kept.empty()) continue;
    // Room is left for the value of the first read.
    const std::size_t room = capacity - 1;
    const std::vector<double>& series = before->second;
    // The newest values win: with a capacity of 61 and 100 past values, the first 40 are skipped.
    const std::size_t skip = series.size() > room ? series.size() - room : 0;
    kept.assign(series.begin() + static_cast<std::ptrdiff_t>(skip), series.end());
  }
}

const std::deque<std::optional<double>>& History::of(const std::string& sensor) const {
  static const std::deque<std::optional<double>> none;
  const auto it = values_.find(sensor);
  return it == values_.end() ? none : it->second;
}

std::size_t History::capacity(const std::string& sensor) const {
  const auto it = capacity_.find(sensor);
  return it == capacity_.end() ? 0 : it->second;
}

}  // namespace tevcli
