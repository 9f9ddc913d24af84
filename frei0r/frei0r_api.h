// frei0r's own header, whose functions are C's: it says nothing of C++ linkage itself.
#pragma once

extern "C" {
#include <frei0r.h>
}
