#include "reader/bindings.h"

namespace pagewright {
void bind_layout_functions(py::module_&) {}
}  // namespace pagewright
