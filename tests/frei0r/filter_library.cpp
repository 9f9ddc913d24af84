#include "filter_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace frei0r_test {

namespace {

template <class F>
void Resolve(void* handle, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(handle, name));
  if (!f) throw std::runtime_error(std::string("the filter lacks ") + name);
}

}  // namespace

FilterLibrary::FilterLibrary(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  Resolve(handle_, "f0r_init", init);
  Resolve(handle_, "f0r_deinit", deinit);
  Resolve(handle_, "f0r_get_plugin_info", get_plugin_info);
  Resolve(handle_, "f0r_get_param_info", get_param_info);
  Resolve(handle_, "f0r_construct", construct);
  Resolve(handle_, "f0r_destruct", destruct);
  Resolve(handle_, "f0r_set_param_value", set_param_value);
  Resolve(handle_, "f0r_get_param_value", get_param_value);
  Resolve(handle_, "f0r_update", update);
  Resolve(handle_, "f0r_update2", update2);
}

FilterLibrary::~FilterLibrary() {
  if (handle_) dlclose(handle_);
}

FilterLibrary& Filter() {
  static FilterLibrary* library = [] {
    auto* l = new FilterLibrary();  // kept to the end: instances may outlive main's locals
    l->init();
    return l;
  }();
  return *library;
}

FilterInstance::FilterInstance(FilterLibrary& library, unsigned width, unsigned height)
    : library_(library), width_(width), height_(height) {
  instance_ = library_.construct(width, height);
  if (!instance_) throw std::runtime_error("f0r_construct failed");
}

FilterInstance::~FilterInstance() { Destroy(); }

void FilterInstance::Destroy() {
  if (instance_) library_.destruct(instance_);
  instance_ = nullptr;
}

int FilterInstance::IndexOf(const std::string& name) const {
  f0r_plugin_info_t info{};
  library_.get_plugin_info(&info);
  for (int i = 0; i < info.num_params; ++i) {
    f0r_param_info_t p{};
    library_.get_param_info(&p, i);
    if (name == p.name) return i;
  }
  throw std::runtime_error("the filter has no parameter " + name);
}

void FilterInstance::Set(const std::string& name, double value) {
  library_.set_param_value(instance_, &value, IndexOf(name));
}

void FilterInstance::Set(const std::string& name, const std::string& text) {
  // frei0r hands a string as a char**; the filter copies it.
  std::string copy = text;
  char* p = copy.data();
  library_.set_param_value(instance_, &p, IndexOf(name));
}

double FilterInstance::GetDouble(const std::string& name) const {
  double v = -1;
  library_.get_param_value(instance_, &v, IndexOf(name));
  return v;
}

std::string FilterInstance::GetString(const std::string& name) const {
  char* p = nullptr;
  library_.get_param_value(instance_, &p, IndexOf(name));
  return p ? p : "(null)";
}

std::vector<uint32_t> FilterInstance::Update(double time, const std::vector<uint32_t>& in) {
  std::vector<uint32_t> out(size_t(width_) * height_, 0xDEADBEEF);
  EXPECT_EQ(in.size(), out.size());
  library_.update(instance_, time, in.data(), out.data());
  return out;
}

}  // namespace frei0r_test
