#include "tools/undulor_render/session/effect_session.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "hostsim/gbk_text.h"
#include "tools/undulor_render/common/tool_error.h"
#include "tools/undulor_render/session/module_file.h"

namespace undulor_render {

namespace {

constexpr const char kModuleFileName[] = "Undulor.so";

std::string ErrorText(PF_Err err) { return "error " + std::to_string(err); }

// One line for the broken rules of the host's API: the first, and how many more.
void ThrowIfBroken(const std::string& where, const std::vector<std::string>& broken) {
  if (broken.empty()) return;
  std::string more;
  if (broken.size() > 1) more = " (and " + std::to_string(broken.size() - 1) + " more)";
  throw Failure(where + ": " + broken.front() + more);
}

}  // namespace

std::string DefaultModulePath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return kModuleFileName;
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.find_last_of('/') + 1);
  return dir + kModuleFileName;
}

EffectSession::EffectSession(const std::string& module_path) {
  std::string error;
  // A bare file name is the file here, not one the loader searches its paths for.
  const std::string path =
      module_path.find('/') == std::string::npos ? "./" + module_path : module_path;
  CheckModuleFile(module_path);
  // As a host does: the registration resource names the entry point.
  if (!module_.LoadRegistered(path, error)) throw Failure(error);
  hostsim::HostSettings settings;
  settings.print_violations = false;  // CheckContract reports them, one line each
  host_ = std::make_unique<hostsim::Host>(module_.entry(), settings);
  host_->SetRegistration(module_.registration());
  // Each command's broken rules are taken before its answer is looked at, so that none
  // is left behind when a refusal ends the session.
  const PF_Err global_err = host_->GlobalSetup();
  CheckContract(module_path + ": GLOBAL_SETUP");
  if (global_err) {
    throw Failure(module_path + ": the effect refused GLOBAL_SETUP (" + ErrorText(global_err) + ")");
  }
  const PF_Err params_err = host_->ParamsSetup();
  CheckContract(module_path + ": PARAMS_SETUP");
  if (params_err) {
    throw Failure(module_path + ": the effect refused PARAMS_SETUP (" + ErrorText(params_err) + ")");
  }
  declarations_ = host_->declarations();
}

void EffectSession::Finish() { ThrowIfBroken(module_.path(), host_->EndInstance()); }

EffectSession::~EffectSession() {
  if (host_) host_->EndInstance();
}

void EffectSession::CheckContract(const std::string& where) {
  ThrowIfBroken(where, host_->TakeViolations());
}

const std::vector<std::string>& EffectSession::warnings() const { return host_->warnings(); }

bool EffectSession::DeclaresDeepColor() const {
  return host_->effect_out_flags() & PF_OutFlag_DEEP_COLOR_AWARE;
}

bool EffectSession::DeclaresFloatColor() const {
  return host_->effect_out_flags2() & PF_OutFlag2_FLOAT_COLOR_AWARE;
}

bool EffectSession::DeclaresSmartRender() const {
  return host_->effect_out_flags2() & PF_OutFlag2_SUPPORTS_SMART_RENDER;
}

const PF_ParamDef* EffectSession::Declaration(PF_ParamIndex index) const {
  if (index < 1 || static_cast<size_t>(index) > declarations_.size()) return nullptr;
  return &declarations_[static_cast<size_t>(index) - 1];
}

std::string EffectSession::AboutText() {
  std::string text;
  const PF_Err err = host_->About(&text);
  CheckContract(module_.path() + ": ABOUT");
  if (err) throw Failure(module_.path() + ": the effect refused ABOUT (" + ErrorText(err) + ")");
  // The host's message convention separates lines with carriage returns.
  std::replace(text.begin(), text.end(), '\r', '\n');
  return hostsim::GbkToUtf8(text);
}

}  // namespace undulor_render
