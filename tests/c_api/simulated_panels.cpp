// Lets a test in another language set up the simulated world: the library
// and this module share one world through libtevsim.
#include "platform/sim/sim_world.h"

extern "C" __attribute__((visibility("default"))) void TevlcdTestAttachPanels(int count) {
  tevsim::World& world = tevsim::world();
  world.reset();
  for (int i = 0; i < count; ++i) world.addPanel();
}
