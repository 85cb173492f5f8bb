// Plain C++ parts of the text reader engine (no Python objects).
#pragma once
#include "reader/core_layout.h"
