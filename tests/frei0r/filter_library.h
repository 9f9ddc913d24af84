// The built filter loaded by path, as a frei0r host loads it, and its instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

namespace frei0r_test {

class FilterLibrary {
 public:
  // Fails the test (and throws) when the file does not load or lacks a function.
  explicit FilterLibrary(const std::string& path = UNDULOR_FREI0R_PATH);
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary&) = delete;
  FilterLibrary& operator=(const FilterLibrary&) = delete;

  decltype(&::f0r_init) init = nullptr;
  decltype(&::f0r_deinit) deinit = nullptr;
  decltype(&::f0r_get_plugin_info) get_plugin_info = nullptr;
  decltype(&::f0r_get_param_info) get_param_info = nullptr;
  decltype(&::f0r_construct) construct = nullptr;
  decltype(&::f0r_destruct) destruct = nullptr;
  decltype(&::f0r_set_param_value) set_param_value = nullptr;
  decltype(&::f0r_get_param_value) get_param_value = nullptr;
  decltype(&::f0r_update) update = nullptr;
  decltype(&::f0r_update2) update2 = nullptr;

 private:
  void* handle_ = nullptr;
};

// The library loaded once for the test program, initialised.
FilterLibrary& Filter();

// One instance, destroyed with the object; parameters by name.
class FilterInstance {
 public:
  FilterInstance(FilterLibrary& library, unsigned width, unsigned height);
  ~FilterInstance();
  FilterInstance(const FilterInstance&) = delete;
  FilterInstance& operator=(const FilterInstance&) = delete;

  f0r_instance_t get() const { return instance_; }
  void Set(const std::string& name, double value);
  void Set(const std::string& name, const std::string& text);
  double GetDouble(const std::string& name) const;
  std::string GetString(const std::string& name) const;
  // One frame: `in` is width x height RGBA pixels; the output has as many.
  std::vector<uint32_t> Update(double time, const std::vector<uint32_t>& in);
  // Destroys the instance now.
  void Destroy();

 private:
  int IndexOf(const std::string& name) const;

  FilterLibrary& library_;
  f0r_instance_t instance_ = nullptr;
  unsigned width_, height_;
};

}  // namespace frei0r_test
