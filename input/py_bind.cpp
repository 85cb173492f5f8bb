// route_events as a fast (vectorcall) binding: it runs every frame, mostly with no
// events, so the call itself must cost next to nothing.
#include "host/fast.h"
#include "input/bindings.h"

namespace switchyard {
namespace {
py::object route_events_entry(py::handle ctx, py::handle events, py::handle ticks) {
  route_events(ctx.ptr(), events.ptr(), ticks.ptr());
  return py::none();
}
}  // namespace

void bind_route_events(py::module_& m) {
  qb::def_fast<&route_events_entry>(m, "route_events", {"ctx", "events", "current_ticks"});
}

}  // namespace switchyard
