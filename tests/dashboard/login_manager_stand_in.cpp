// The login manager as the dashboard hears it, on a bus of the test's own:
// owns org.freedesktop.login1 and sends PrepareForSleep once for each
// argument after the bus's address ("true": going to sleep, "false": woke up).
//   login_manager_stand_in ADDRESS true false
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

int Fail(const char* what, int result) {
  std::fprintf(stderr, "login_manager_stand_in: %s: %s\n", what, std::strerror(-result));
  return 1;
}

struct BusClosed {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: login_manager_stand_in ADDRESS [true|false]...\n");
    return 2;
  }
  sd_bus* made = nullptr;
  int result = sd_bus_new(&made);
  if (result < 0) return Fail("sd_bus_new", result);
  const std::unique_ptr<sd_bus, BusClosed> owned(made);
  sd_bus* bus = owned.get();
  sd_bus_set_address(bus, argv[1]);
  sd_bus_set_bus_client(bus, 1);
  result = sd_bus_start(bus);
  if (result < 0) return Fail(argv[1], result);
  result = sd_bus_request_name(bus, "org.freedesktop.login1", 0);
  if (result < 0) return Fail("owning org.freedesktop.login1", result);
  for (int i = 2; i < argc; ++i) {
    const int sleeping = std::string(argv[i]) == "true";
    result = sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                "PrepareForSleep", "b", sleeping);
    if (result < 0) return Fail("PrepareForSleep", result);
  }
  result = sd_bus_flush(bus);
  if (result < 0) return Fail("flushing", result);
  return 0;
}
