// The effect as a host first meets it: the module loaded by path through its
// registration resource, GLOBAL_SETUP and PARAMS_SETUP sent, flags and declarations kept.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostsim/effect_module.h"
#include "hostsim/host.h"

namespace undulor_render {

class EffectSession {
 public:
  // Throws a failure naming the module and what went wrong.
  explicit EffectSession(const std::string& module_path);
  // A rule broken on a way out by failure is not reported again.
  ~EffectSession();

  hostsim::Host& host() { return *host_; }
  const std::string& module_path() const { return module_.path(); }

  bool DeclaresDeepColor() const;
  bool DeclaresFloatColor() const;
  bool DeclaresSmartRender() const;

  // The declaration of parameter `index` (1 = the first control); null if undeclared.
  const PF_ParamDef* Declaration(PF_ParamIndex index) const;

  // Where GLOBAL_SETUP's answers differ from the registration resource, one line each.
  const std::vector<std::string>& warnings() const;

  // ABOUT's text, converted to UTF-8, one line per line the effect wrote.
  std::string AboutText();

  // Throws a failure naming `where` and the first rule of the host's API the effect
  // broke since the last check, if it broke one.
  void CheckContract(const std::string& where);

  // The effect instance goes away, as when the host closes the project: throws a failure
  // when the effect left a handle alive or broke a rule on the way.
  void Finish();

 private:
  hostsim::EffectModule module_;
  std::unique_ptr<hostsim::Host> host_;
  std::vector<PF_ParamDef> declarations_;
};

// The effect module built beside this executable, as a host finds its plug-ins folder.
std::string DefaultModulePath();

}  // namespace undulor_render
