// Gathering the sources' values: at each frame, or off the draw loop, where
// a source still inside its read is left to end on its own when stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "held_source.h"
#include "sensors/fixed_values.h"
#include "sensors/sensor_gatherer.h"

namespace tevdashtest {
namespace {

// Gives "x" and nothing of the time.
class OneValue : public tevcli::SensorSource {
 public:
  explicit OneValue(double x) : x_(x) {}
  std::string name() const override { return "one value"; }
  std::uint64_t intervalMicros() const override { return 1000000; }
  tevcli::SensorValues read() override {
    tevcli::SensorValues values;
    values.readings["x"] = {"x", "", "test", x_, {}};
    values.readings["only." + std::to_string(int(x_))] = {"only", "", "test", x_, {}};
    values.localTime.tm_hour = 23;  // said by a source that does not tell the time
    return values;
  }

 private:
  double x_;
};

// The sources' values stand together in the table's order, the later one's
// value where two give the same name, and the time from the source that
// tells it; the same whether read at the frame or off the draw loop.
TEST(SensorGatherer, ValuesStandInTheSourcesOrder) {
  for (const tevcli::Gathering how :
       {tevcli::Gathering::EachFrame, tevcli::Gathering::Background}) {
    tevcli::SensorValues fixed;
    fixed.localTime.tm_hour = 10;
    fixed.localTime.tm_min = 9;
    fixed.readings["x"] = {"x", "", "fixed", 0.0, {}};
    tevcli::SensorGatherer gatherer(
        {std::make_shared<tevcli::FixedSensors>(fixed, tevcli::SensorPast{{"x", {1, 2}}}),
         std::make_shared<OneValue>(1), std::make_shared<OneValue>(2)},
        how);
    gatherer.awaitFirstValues(60000000);
    const tevcli::SensorValues values = gatherer.take();
    const bool eachFrame = how == tevcli::Gathering::EachFrame;
    EXPECT_TRUE(values.complete) << eachFrame;
    ASSERT_NE(values.find("x"), nullptr);
    EXPECT_EQ(values.find("x")->number, 2.0) << eachFrame;
    EXPECT_NE(values.find("only.1"), nullptr) << eachFrame;
    EXPECT_EQ(values.localTime.tm_hour, 10) << eachFrame;
    EXPECT_EQ(values.localTime.tm_min, 9) << eachFrame;
    EXPECT_EQ(gatherer.past(), (tevcli::SensorPast{{"x", {1, 2}}})) << eachFrame;
  }
}

// Stopped while a source is inside a read that does not return, the
// gatherer does not wait for it: the source's thread keeps what it uses
// and lets it go once the read returns.
TEST(SensorGatherer, StopLeavesASourceStillReadingToEndOnItsOwn) {
  const auto gate = std::make_shared<HeldGate>();
  {
    tevcli::SensorGatherer gatherer(
        {std::make_shared<HeldSource>(gate, 50), std::make_shared<OneValue>(1)},
        tevcli::Gathering::Background);
    ASSERT_TRUE(gate->awaitReading());
    // The other source's first values come at once, the held one's not.
    tevcli::SensorValues values = gatherer.take();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (values.find("x") == nullptr && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      values = gatherer.take();
    }
    EXPECT_FALSE(values.complete);
    EXPECT_EQ(values.find("cpu.load"), nullptr);
    ASSERT_NE(values.find("x"), nullptr) << "the other source is not held up";
    gatherer.stop();
    EXPECT_TRUE(gate->reading());
    EXPECT_FALSE(gate->gone()) << "its thread still holds it";
  }
  gate->open();
  EXPECT_TRUE(gate->awaitGone()) << "its thread ended and let it go";
}

}  // namespace
}  // namespace tevdashtest
