// Set once by the module entry: the dict the router's globals are looked up in.
#pragma once
#include <Python.h>

namespace sy {
void set_module_dict(PyObject* dict);
}
