// A strict host's property sets: every property the API gives a set has its type, its
// dimension and whether the plug-in may write it; anything else a plug-in asks for or
// writes is refused as a real host refuses it, and a write that breaks a rule is noted.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "openfx/api/ofx_property.h"

namespace ofx_test {

enum class PropType { kInt, kDouble, kString, kPointer };

struct Property {
  PropType type = PropType::kInt;
  int dimension = 1;  // 0: any number of values
  bool plugin_writes = false;
  std::vector<int> ints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<void*> pointers;
  bool written = false;  // by the plug-in
  size_t size() const;
};

class PropertySet {
 public:
  // `what` names the set in notes: "the effect descriptor", "the output clip" ...
  explicit PropertySet(std::string what);
  ~PropertySet();
  PropertySet(const PropertySet&) = delete;
  PropertySet& operator=(const PropertySet&) = delete;

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  const std::string& what() const { return what_; }

  // The host's side: declaring a property with its values, and reading or replacing
  // them without the plug-in's rules.
  void Int(const std::string& name, std::vector<int> v, bool plugin_writes = false, int dim = -1);
  void Double(const std::string& name, std::vector<double> v, bool plugin_writes = false,
              int dim = -1);
  void String(const std::string& name, std::vector<std::string> v, bool plugin_writes = false,
              int dim = -1);
  void Pointer(const std::string& name, void* v, bool plugin_writes = false);

  bool Has(const std::string& name) const;
  bool Written(const std::string& name) const;
  std::vector<int> Ints(const std::string& name) const;
  std::vector<double> Doubles(const std::string& name) const;
  std::vector<std::string> Strings(const std::string& name) const;
  int GetInt(const std::string& name, int index = 0) const;
  double GetDouble(const std::string& name, int index = 0) const;
  std::string GetString(const std::string& name, int index = 0) const;
  void* GetPointer(const std::string& name, int index = 0) const;

  // The property suite the host gives plug-ins.
  static const OfxPropertySuiteV1* Suite();
  // The set behind a handle the host gave out, or null (noted as a broken rule).
  static PropertySet* FromHandle(OfxPropertySetHandle handle, const char* call);

 private:
  friend struct PropertySuiteImpl;

  mutable std::mutex mutex_;
  std::string what_;
  std::map<std::string, Property> props_;
};

// Broken rules of the API that any part of the test host noted, one line each.
void NoteViolation(const std::string& what);
std::vector<std::string> TakeViolations();

}  // namespace ofx_test
