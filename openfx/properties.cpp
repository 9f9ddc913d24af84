#include "openfx/properties.h"

#include "openfx/host_suites.h"
#include "openfx/ofx_failure.h"

namespace undulor_ofx {

namespace {

const OfxPropertySuiteV1& Suite() { return *Suites().property; }

void CheckProperty(OfxStatus status, const char* verb, const char* name) {
  if (status == kOfxStatOK) return;
  throw OfxFailure(
      status, std::string(verb) + " the property " + name + " failed (" + StatusName(status) + ")");
}

}  // namespace

PropertySet::PropertySet(OfxPropertySetHandle handle) : handle_(handle) {
  if (!handle) throw OfxFailure(kOfxStatErrBadHandle, "the host gave no property set");
}

void PropertySet::SetString(const char* name, const std::string& value, int index) {
  CheckProperty(Suite().propSetString(handle_, name, index, value.c_str()), "setting", name);
}

void PropertySet::SetStrings(const char* name, std::initializer_list<const char*> values) {
  int i = 0;
  for (const char* v : values)
    CheckProperty(Suite().propSetString(handle_, name, i++, v), "setting", name);
}

void PropertySet::SetInt(const char* name, int value, int index) {
  CheckProperty(Suite().propSetInt(handle_, name, index, value), "setting", name);
}

void PropertySet::SetDouble(const char* name, double value, int index) {
  CheckProperty(Suite().propSetDouble(handle_, name, index, value), "setting", name);
}

void PropertySet::SetDoubles(const char* name, std::initializer_list<double> values) {
  int i = 0;
  for (double v : values)
    CheckProperty(Suite().propSetDouble(handle_, name, i++, v), "setting", name);
}

void PropertySet::SetPointer(const char* name, void* value) {
  CheckProperty(Suite().propSetPointer(handle_, name, 0, value), "setting", name);
}

int PropertySet::GetInt(const char* name, int index) const {
  int v = 0;
  CheckProperty(Suite().propGetInt(handle_, name, index, &v), "reading", name);
  return v;
}

double PropertySet::GetDouble(const char* name, int index) const {
  double v = 0;
  CheckProperty(Suite().propGetDouble(handle_, name, index, &v), "reading", name);
  return v;
}

std::string PropertySet::GetString(const char* name, int index) const {
  char* v = nullptr;
  CheckProperty(Suite().propGetString(handle_, name, index, &v), "reading", name);
  return v ? v : "";
}

void* PropertySet::GetPointer(const char* name, int index) const {
  void* v = nullptr;
  CheckProperty(Suite().propGetPointer(handle_, name, index, &v), "reading", name);
  return v;
}

std::optional<int> PropertySet::FindInt(const char* name, int index) const {
  int v = 0;
  if (Suite().propGetInt(handle_, name, index, &v) != kOfxStatOK) return std::nullopt;
  return v;
}

std::optional<double> PropertySet::FindDouble(const char* name, int index) const {
  double v = 0;
  if (Suite().propGetDouble(handle_, name, index, &v) != kOfxStatOK) return std::nullopt;
  return v;
}

std::optional<std::string> PropertySet::FindString(const char* name, int index) const {
  char* v = nullptr;
  if (Suite().propGetString(handle_, name, index, &v) != kOfxStatOK || !v) return std::nullopt;
  return std::string(v);
}

}  // namespace undulor_ofx
