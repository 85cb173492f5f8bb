// The module's entry points, bound by py_module.cpp.
#pragma once
#include "host/pyhost.h"

namespace switchyard {
// route_events(ctx, events, current_ticks): the body behind the binding.
void route_events(PyObject* ctx, PyObject* events, PyObject* ticks);
// Binds route_events as a vectorcall function of module m.
void bind_route_events(py::module_& m);
}  // namespace switchyard
