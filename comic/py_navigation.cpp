#include "comic/bindings.h"

namespace panelworks {
void bind_navigation_functions(py::module_&) {}
}  // namespace panelworks
