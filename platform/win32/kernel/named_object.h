// The names of this process's kernel objects: one object per name, whatever its kind,
// and the handles that Create... and Open... calls give for them.
#pragma once

#include "handle_table.h"

#include <functional>
#include <memory>

namespace win32 {

// Makes a new object; sets existedElsewhere when another process already had it. On
// failure returns nullptr with the last error set.
using MakeKernelObject = std::function<std::shared_ptr<KernelObject>(bool& existedElsewhere)>;

// A Create... call: a handle to the live object of that name (the last error then
// ERROR_ALREADY_EXISTS) or to a new one from make (the last error ERROR_SUCCESS); a
// null or empty name makes an unnamed object. A name taken by another kind of object
// fails with ERROR_INVALID_HANDLE.
HANDLE CreateNamedHandle(const char* name, HandleKind kind, const MakeKernelObject& make);

// An Open... call: as CreateNamedHandle, where make only opens what another process
// made; a missing name fails with ERROR_FILE_NOT_FOUND.
HANDLE OpenNamedHandle(const char* name, HandleKind kind, const MakeKernelObject& open);

}  // namespace win32
