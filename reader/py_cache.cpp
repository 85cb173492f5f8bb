#include "reader/bindings.h"

namespace pagewright {
void bind_cache_functions(py::module_&) {}
}  // namespace pagewright
