#include "reader/bindings.h"

namespace pagewright {
void bind_book_functions(py::module_&) {}
}  // namespace pagewright
