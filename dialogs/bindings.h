// The painters of `modalkit`, bound in this order by py_module.cpp.
#pragma once
#include "host/pyhost.h"

namespace modalkit {
void bind_format_filter_dialog(py::module_& m);
void bind_about_dialog(py::module_& m);
// draw_quit_confirm_dialog, draw_delete_confirm_dialog
void bind_confirm_dialogs(py::module_& m);
void bind_typography_popup(py::module_& m);
void bind_toast_notification(py::module_& m);
}  // namespace modalkit
