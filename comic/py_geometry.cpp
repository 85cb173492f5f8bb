#include "comic/bindings.h"

namespace panelworks {
void bind_geometry_functions(py::module_&) {}
}  // namespace panelworks
