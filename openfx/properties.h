// One of the host's property sets, read and written by name. Get* throws an OfxFailure
// naming the property when the host refuses; Find* is for properties a host may not have.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>

#include "openfx/api/ofx_property.h"

namespace undulor_ofx {

class PropertySet {
 public:
  explicit PropertySet(OfxPropertySetHandle handle);

  OfxPropertySetHandle handle() const { return handle_; }

  void SetString(const char* name, const std::string& value, int index = 0);
  void SetStrings(const char* name, std::initializer_list<const char*> values);
  void SetInt(const char* name, int value, int index = 0);
  void SetDouble(const char* name, double value, int index = 0);
  void SetDoubles(const char* name, std::initializer_list<double> values);
  void SetPointer(const char* name, void* value);

  int GetInt(const char* name, int index = 0) const;
  double GetDouble(const char* name, int index = 0) const;
  std::string GetString(const char* name, int index = 0) const;
  void* GetPointer(const char* name, int index = 0) const;
  template <size_t N>
  std::array<double, N> GetDoubles(const char* name) const {
    std::array<double, N> v{};
    for (size_t i = 0; i < N; ++i) v[i] = GetDouble(name, static_cast<int>(i));
    return v;
  }
  template <size_t N>
  std::array<int, N> GetInts(const char* name) const {
    std::array<int, N> v{};
    for (size_t i = 0; i < N; ++i) v[i] = GetInt(name, static_cast<int>(i));
    return v;
  }

  std::optional<int> FindInt(const char* name, int index = 0) const;
  std::optional<double> FindDouble(const char* name, int index = 0) const;
  std::optional<std::string> FindString(const char* name, int index = 0) const;

 private:
  OfxPropertySetHandle handle_;
};

}  // namespace undulor_ofx
