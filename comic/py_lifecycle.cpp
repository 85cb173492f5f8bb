#include "comic/bindings.h"

namespace panelworks {
void bind_lifecycle_functions(py::module_&) {}
}  // namespace panelworks
