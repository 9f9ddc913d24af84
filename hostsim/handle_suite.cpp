// "PF Handle Suite" 2. The host keeps every handle it made; one still alive when the
// effect instance goes away is a leak (Host::EndInstance), and its memory is freed when
// the host goes away.
#include <string>

#include "hostsim/host_state.h"

namespace hostsim {

namespace {

PF_Handle NewHandle(A_u_longlong size) {
  HostState* state = CurrentHost();
  if (!state) return nullptr;
  const PF_Err err = state->faults.OnCall(HostCall::kNewHandle);
  const bool refuse = err || state->faults.null_handle;
  state->trace.Record(EventBuilder(HostCall::kNewHandle).Int("size", static_cast<int64_t>(size)).Int("null", refuse).Done(err));
  if (refuse) return nullptr;
  auto block = std::make_unique<HandleBlock>();
  try {
    block->bytes.assign(size ? static_cast<size_t>(size) : 1, 0);
  } catch (const std::exception&) {
    return nullptr;  // out of memory, as a host answers it
  }
  if (!state->faults.null_handle_memory) block->memory = block->bytes.data();
  PF_Handle handle = &block->memory;
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  state->live_handles.emplace(handle, std::move(block));
  return handle;
}

// The host's block behind a handle it holds; a handle it never made, or has disposed
// of, is reported as the broken rule it is and found null. Under handle_mutex.
HandleBlock* HeldBlock(HostState& state, PF_Handle handle, const char* call) {
  const auto it = state.live_handles.find(handle);
  if (it != state.live_handles.end()) return it->second.get();
  state.Violation(std::string(call) +
                  " of a handle the host does not hold: disposed of, or never made by it");
  return nullptr;
}

void* LockHandle(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (!state) return handle ? *handle : nullptr;
  state->faults.OnCall(HostCall::kLockHandle);
  state->trace.Record(EventBuilder(HostCall::kLockHandle).Done(0));
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  HandleBlock* block = HeldBlock(*state, handle, "host_lock_handle");
  if (!block) return nullptr;
  ++block->locks;
  return block->memory;
}

// Locks and unlocks pair up: an unlock with no lock to match is the effect losing count.
void UnlockHandle(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (!state) return;
  state->faults.OnCall(HostCall::kUnlockHandle);
  state->trace.Record(EventBuilder(HostCall::kUnlockHandle).Done(0));
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  HandleBlock* block = HeldBlock(*state, handle, "host_unlock_handle");
  if (!block) return;
  if (block->locks == 0) {
    state->Violation("host_unlock_handle of a handle that is not locked");
    return;
  }
  --block->locks;
}

// A locked handle may be disposed of: the pre-render data's handle stays locked to the end.
void DisposeHandle(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (!state || !handle) return;
  state->faults.OnCall(HostCall::kDisposeHandle);
  state->trace.Record(EventBuilder(HostCall::kDisposeHandle).Done(0));
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  if (HeldBlock(*state, handle, "host_dispose_handle")) state->live_handles.erase(handle);
}

A_u_longlong GetHandleSize(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (!state || !handle) return 0;
  state->faults.OnCall(HostCall::kGetHandleSize);
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  const HandleBlock* block = HeldBlock(*state, handle, "host_get_handle_size");
  return block ? block->bytes.size() : 0;
}

// The memory moves; the handle stays the same, as handles exist for.
PF_Err ResizeHandle(A_u_longlong new_size, PF_Handle* handle) {
  HostState* state = CurrentHost();
  if (!state) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err = state->faults.OnCall(HostCall::kResizeHandle);
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  HandleBlock* held = nullptr;
  if (!err && !(handle && (held = HeldBlock(*state, *handle, "host_resize_handle")))) {
    err = PF_Err_BAD_CALLBACK_PARAM;
  }
  state->trace.Record(EventBuilder(HostCall::kResizeHandle).Int("size", static_cast<int64_t>(new_size)).Done(err));
  if (err) return err;
  HandleBlock& block = *held;
  try {
    block.bytes.resize(new_size ? static_cast<size_t>(new_size) : 1, 0);
  } catch (const std::exception&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  if (block.memory) block.memory = block.bytes.data();
  return PF_Err_NONE;
}

const PF_HandleSuite1 kHandleSuite = {NewHandle,     LockHandle,    UnlockHandle,
                                      DisposeHandle, GetHandleSize, ResizeHandle};

}  // namespace

const PF_HandleSuite1* HandleSuite() { return &kHandleSuite; }

void DisposeLiveHandles(HostState& state) {
  std::lock_guard<std::mutex> lock(state.handle_mutex);
  state.live_handles.clear();
}

}  // namespace hostsim
