// The host's records, held to the host's layout at compile time: a declaration that
// drifts from it stops the build on the platform where it differs. Compiled into the
// module, so that the Windows build checks the layout the host itself sees.
#include <cstddef>

#include "host/effect_records.h"
#include "host/smart_render.h"
#include "host/suites.h"

#define ABI_RECORD(record, size, align)                                         \
  static_assert(sizeof(record) == (size), #record ": the host's size");        \
  static_assert(alignof(record) == (align), #record ": the host's alignment");
#define ABI_MEMBER(record, member, offset, size)                                          \
  static_assert(offsetof(record, member) == (offset), #record "." #member ": the host's offset"); \
  static_assert(sizeof(record::member) == (size), #record "." #member ": the host's size");
#define ABI_FUNCTION(record, member, offset) ABI_MEMBER(record, member, offset, 8)
#include "host/abi_layout.inc"
#undef ABI_RECORD
#undef ABI_MEMBER
#undef ABI_FUNCTION
