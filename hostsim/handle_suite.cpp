// "PF Handle Suite" 2. The host keeps every handle it made; one still alive when the
// effect instance goes away is a leak (Host::EndInstance), and its memory is freed when
// the host goes away.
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

void* LockHandle(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (state) {
    state->faults.OnCall(HostCall::kLockHandle);
    state->trace.Record(EventBuilder(HostCall::kLockHandle).Done(0));
  }
  return handle ? *handle : nullptr;
}

void UnlockHandle(PF_Handle) {
  if (HostState* state = CurrentHost()) {
    state->faults.OnCall(HostCall::kUnlockHandle);
    state->trace.Record(EventBuilder(HostCall::kUnlockHandle).Done(0));
  }
}

void DisposeHandle(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (!state || !handle) return;
  state->faults.OnCall(HostCall::kDisposeHandle);
  state->trace.Record(EventBuilder(HostCall::kDisposeHandle).Done(0));
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  state->live_handles.erase(handle);
}

A_u_longlong GetHandleSize(PF_Handle handle) {
  HostState* state = CurrentHost();
  if (!state || !handle) return 0;
  state->faults.OnCall(HostCall::kGetHandleSize);
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  const auto it = state->live_handles.find(handle);
  return it == state->live_handles.end() ? 0 : it->second->bytes.size();
}

// The memory moves; the handle stays the same, as handles exist for.
PF_Err ResizeHandle(A_u_longlong new_size, PF_Handle* handle) {
  HostState* state = CurrentHost();
  if (!state) return PF_Err_BAD_CALLBACK_PARAM;
  PF_Err err = state->faults.OnCall(HostCall::kResizeHandle);
  std::lock_guard<std::mutex> lock(state->handle_mutex);
  const auto it = handle ? state->live_handles.find(*handle) : state->live_handles.end();
  if (!err && it == state->live_handles.end()) err = PF_Err_BAD_CALLBACK_PARAM;
  state->trace.Record(EventBuilder(HostCall::kResizeHandle).Int("size", static_cast<int64_t>(new_size)).Done(err));
  if (err) return err;
  HandleBlock& block = *it->second;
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
