#include "comic/bindings.h"

namespace panelworks {
void bind_zoom_functions(py::module_&) {}
}  // namespace panelworks
