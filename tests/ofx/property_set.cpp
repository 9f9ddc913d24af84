#include "property_set.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace ofx_test {

namespace {

std::mutex g_violation_mutex;
std::vector<std::string> g_violations;

// The sets alive, so that a handle the host never gave out is refused, not followed.
std::mutex g_sets_mutex;
std::set<const PropertySet*> g_sets;

const char* TypeName(PropType t) {
  switch (t) {
    case PropType::kInt:
      return "int";
    case PropType::kDouble:
      return "double";
    case PropType::kString:
      return "string";
    case PropType::kPointer:
      return "pointer";
  }
  return "?";
}

}  // namespace

void NoteViolation(const std::string& what) {
  std::lock_guard<std::mutex> lock(g_violation_mutex);
  g_violations.push_back(what);
}

std::vector<std::string> TakeViolations() {
  std::lock_guard<std::mutex> lock(g_violation_mutex);
  return std::exchange(g_violations, {});
}

size_t Property::size() const {
  switch (type) {
    case PropType::kInt:
      return ints.size();
    case PropType::kDouble:
      return doubles.size();
    case PropType::kString:
      return strings.size();
    case PropType::kPointer:
      return pointers.size();
  }
  return 0;
}

PropertySet::PropertySet(std::string what) : what_(std::move(what)) {
  std::lock_guard<std::mutex> lock(g_sets_mutex);
  g_sets.insert(this);
}

PropertySet::~PropertySet() {
  std::lock_guard<std::mutex> lock(g_sets_mutex);
  g_sets.erase(this);
}

PropertySet* PropertySet::FromHandle(OfxPropertySetHandle handle, const char* call) {
  auto* set = reinterpret_cast<PropertySet*>(handle);
  std::lock_guard<std::mutex> lock(g_sets_mutex);
  if (g_sets.count(set)) return set;
  NoteViolation(std::string(call) + " of a property set handle the host did not give out");
  return nullptr;
}

void PropertySet::Int(const std::string& name, std::vector<int> v, bool plugin_writes, int dim) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::kInt;
  p.dimension = dim < 0 ? static_cast<int>(v.size()) : dim;
  p.plugin_writes = plugin_writes;
  p.ints = std::move(v);
}

void PropertySet::Double(const std::string& name, std::vector<double> v, bool plugin_writes,
                         int dim) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::kDouble;
  p.dimension = dim < 0 ? static_cast<int>(v.size()) : dim;
  p.plugin_writes = plugin_writes;
  p.doubles = std::move(v);
}

void PropertySet::String(const std::string& name, std::vector<std::string> v, bool plugin_writes,
                         int dim) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::kString;
  p.dimension = dim < 0 ? static_cast<int>(v.size()) : dim;
  p.plugin_writes = plugin_writes;
  p.strings = std::move(v);
}

void PropertySet::Pointer(const std::string& name, void* v, bool plugin_writes) {
  std::lock_guard<std::mutex> lock(mutex_);
  Property& p = props_[name];
  p = Property{};
  p.type = PropType::kPointer;
  p.plugin_writes = plugin_writes;
  p.pointers = {v};
}

bool PropertySet::Has(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return props_.count(name) != 0;
}

bool PropertySet::Written(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = props_.find(name);
  return it != props_.end() && it->second.written;
}

namespace {

const Property& Find(const std::map<std::string, Property>& props, const std::string& name,
                     const std::string& what) {
  const auto it = props.find(name);
  if (it == props.end()) throw std::out_of_range(what + " has no property " + name);
  return it->second;
}

}  // namespace

std::vector<int> PropertySet::Ints(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(props_, name, what_).ints;
}
std::vector<double> PropertySet::Doubles(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(props_, name, what_).doubles;
}
std::vector<std::string> PropertySet::Strings(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(props_, name, what_).strings;
}
int PropertySet::GetInt(const std::string& name, int index) const {
  return Ints(name).at(size_t(index));
}
double PropertySet::GetDouble(const std::string& name, int index) const {
  return Doubles(name).at(size_t(index));
}
std::string PropertySet::GetString(const std::string& name, int index) const {
  return Strings(name).at(size_t(index));
}
void* PropertySet::GetPointer(const std::string& name, int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(props_, name, what_).pointers.at(size_t(index));
}

// The suite's functions: each finds the set and the property, checks the type and the
// index, and notes what a plug-in must not do (write what is the host's, write a property
// the set does not have, use the wrong type or an index beyond the dimension).
struct PropertySuiteImpl {
  template <class F>
  static OfxStatus With(OfxPropertySetHandle handle, const char* property, PropType type,
                        bool write, const char* call, F&& f) {
    PropertySet* set = PropertySet::FromHandle(handle, call);
    if (!set) return kOfxStatErrBadHandle;
    if (!property) {
      NoteViolation(std::string(call) + " with no property name");
      return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(set->mutex_);
    const auto it = set->props_.find(property);
    if (it == set->props_.end()) {
      // Asking is how a plug-in learns what a host has; writing what is not there is not.
      if (write)
        NoteViolation(std::string(call) + " of " + property + ", which " + set->what_ +
                      " does not have");
      return kOfxStatErrUnknown;
    }
    Property& p = it->second;
    if (p.type != type) {
      NoteViolation(std::string(call) + " of " + property + " on " + set->what_ + ", a " +
                    TypeName(p.type) + " property");
      return kOfxStatErrValue;
    }
    if (write && !p.plugin_writes) {
      NoteViolation(std::string(call) + " of " + property + ", which " + set->what_ +
                    " keeps read-only");
      return kOfxStatErrValue;
    }
    return f(p, *set);
  }

  static bool IndexOk(const Property& p, int index, bool write, const char* call,
                      const char* property, const PropertySet& set) {
    const int size = static_cast<int>(p.size());
    const bool ok = index >= 0 && (write ? (p.dimension == 0 ? index <= size : index < p.dimension)
                                         : index < size);
    if (!ok) {
      NoteViolation(std::string(call) + " of " + property + " at index " + std::to_string(index) +
                    " on " + set.what() + ", which holds " + std::to_string(size));
    }
    return ok;
  }

  template <class T>
  static void Put(std::vector<T>& v, int index, T value) {
    if (static_cast<size_t>(index) >= v.size()) v.resize(size_t(index) + 1);
    v[size_t(index)] = std::move(value);
  }

  template <PropType kType, class T, std::vector<T> Property::*kValues>
  static OfxStatus Set(OfxPropertySetHandle h, const char* property, int index, T value,
                       const char* call) {
    return With(h, property, kType, true, call, [&](Property& p, PropertySet& set) {
      if (!IndexOk(p, index, true, call, property, set)) return kOfxStatErrBadIndex;
      Put(p.*kValues, index, std::move(value));
      p.written = true;
      return kOfxStatOK;
    });
  }

  template <PropType kType, class T, std::vector<T> Property::*kValues>
  static OfxStatus Get(OfxPropertySetHandle h, const char* property, int index, T* value,
                       const char* call) {
    if (!value) {
      NoteViolation(std::string(call) + " with nowhere to put the value");
      return kOfxStatErrBadHandle;
    }
    return With(h, property, kType, false, call, [&](Property& p, PropertySet& set) {
      if (!IndexOk(p, index, false, call, property, set)) return kOfxStatErrBadIndex;
      *value = (p.*kValues)[size_t(index)];
      return kOfxStatOK;
    });
  }

  static OfxStatus SetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) {
    return Set<PropType::kPointer, void*, &Property::pointers>(h, n, i, v, "propSetPointer");
  }
  static OfxStatus SetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
    if (!v) {
      NoteViolation(std::string("propSetString of ") + (n ? n : "?") + " with a null string");
      return kOfxStatErrValue;
    }
    return Set<PropType::kString, std::string, &Property::strings>(h, n, i, v, "propSetString");
  }
  static OfxStatus SetDouble(OfxPropertySetHandle h, const char* n, int i, double v) {
    return Set<PropType::kDouble, double, &Property::doubles>(h, n, i, v, "propSetDouble");
  }
  static OfxStatus SetInt(OfxPropertySetHandle h, const char* n, int i, int v) {
    return Set<PropType::kInt, int, &Property::ints>(h, n, i, v, "propSetInt");
  }
  template <class F>
  static OfxStatus SetN(int count, F&& one) {
    for (int i = 0; i < count; ++i) {
      if (const OfxStatus s = one(i)) return s;
    }
    return kOfxStatOK;
  }
  static OfxStatus SetPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) {
    return SetN(c, [&](int i) { return SetPointer(h, n, i, v[i]); });
  }
  static OfxStatus SetStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) {
    return SetN(c, [&](int i) { return SetString(h, n, i, v[i]); });
  }
  static OfxStatus SetDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) {
    return SetN(c, [&](int i) { return SetDouble(h, n, i, v[i]); });
  }
  static OfxStatus SetIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) {
    return SetN(c, [&](int i) { return SetInt(h, n, i, v[i]); });
  }

  static OfxStatus GetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) {
    return Get<PropType::kPointer, void*, &Property::pointers>(h, n, i, v, "propGetPointer");
  }
  static OfxStatus GetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
    if (!v)
      return Get<PropType::kString, std::string, &Property::strings>(h, n, i, nullptr,
                                                                     "propGetString");
    // The host's own string: valid until the property changes.
    return With(h, n, PropType::kString, false, "propGetString",
                [&](Property& p, PropertySet& set) {
                  if (!IndexOk(p, i, false, "propGetString", n, set)) return kOfxStatErrBadIndex;
                  *v = const_cast<char*>(p.strings[size_t(i)].c_str());
                  return kOfxStatOK;
                });
  }
  static OfxStatus GetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) {
    return Get<PropType::kDouble, double, &Property::doubles>(h, n, i, v, "propGetDouble");
  }
  static OfxStatus GetInt(OfxPropertySetHandle h, const char* n, int i, int* v) {
    return Get<PropType::kInt, int, &Property::ints>(h, n, i, v, "propGetInt");
  }
  template <class T, class F>
  static OfxStatus GetN(int count, T* v, F&& one) {
    for (int i = 0; i < count; ++i) {
      if (const OfxStatus s = one(i, v + i)) return s;
    }
    return kOfxStatOK;
  }
  static OfxStatus GetPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) {
    return GetN(c, v, [&](int i, void** o) { return GetPointer(h, n, i, o); });
  }
  static OfxStatus GetStringN(OfxPropertySetHandle h, const char* n, int c, char** v) {
    return GetN(c, v, [&](int i, char** o) { return GetString(h, n, i, o); });
  }
  static OfxStatus GetDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) {
    return GetN(c, v, [&](int i, double* o) { return GetDouble(h, n, i, o); });
  }
  static OfxStatus GetIntN(OfxPropertySetHandle h, const char* n, int c, int* v) {
    return GetN(c, v, [&](int i, int* o) { return GetInt(h, n, i, o); });
  }
  static OfxStatus Reset(OfxPropertySetHandle h, const char* n) {
    PropertySet* set = PropertySet::FromHandle(h, "propReset");
    if (!set) return kOfxStatErrBadHandle;
    NoteViolation(std::string("propReset of ") + (n ? n : "?") + ": this host resets nothing");
    return kOfxStatErrUnsupported;
  }
  static OfxStatus Dimension(OfxPropertySetHandle h, const char* n, int* count) {
    PropertySet* set = PropertySet::FromHandle(h, "propGetDimension");
    if (!set) return kOfxStatErrBadHandle;
    if (!n || !count) {
      NoteViolation("propGetDimension without a name or a place for the count");
      return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(set->mutex_);
    const auto it = set->props_.find(n);
    if (it == set->props_.end()) return kOfxStatErrUnknown;
    *count = static_cast<int>(it->second.size());
    return kOfxStatOK;
  }
};

const OfxPropertySuiteV1* PropertySet::Suite() {
  using S = PropertySuiteImpl;
  static const OfxPropertySuiteV1 suite = {
      S::SetPointer,  S::SetString,  S::SetDouble,  S::SetInt,    S::SetPointerN, S::SetStringN,
      S::SetDoubleN,  S::SetIntN,    S::GetPointer, S::GetString, S::GetDouble,   S::GetInt,
      S::GetPointerN, S::GetStringN, S::GetDoubleN, S::GetIntN,   S::Reset,       S::Dimension};
  return &suite;
}

}  // namespace ofx_test
