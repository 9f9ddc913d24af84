// The built module's registration resource, loaded as a host loads it: from the DLL's
// PIPL resource on Windows, from the file beside the module elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/effect_module.h"
#include "hostsim/host.h"
#include "hostsim/pipl.h"

namespace {

// The resource as the host's layout spells it, property by property: keys and codes
// with their characters reversed, every number little-endian.
struct ExpectedProperty {
  const char* key;
  uint32_t length;
  std::string data;  // padded
};

const ExpectedProperty kExpected[] = {
    {"dnik", 4, "TKFe"},
    {"eman", 8, std::string("\x07Undulor", 8)},
    {"gtac", 40, std::string("\x26$$$/AE/Effect/Category/Distort=Distort\0", 40)},
    {"4668", 12, std::string("MainEntry\0\0\0", 12)},
    {"RVPe", 4, std::string("\x02\0\0\0", 4)},  // 2.0
    {"RVSe", 4, std::string("\x0D\0\0\0", 4)},  // 13.0
    {"REVe", 4, std::string("\x00\x06\x0B\x00", 4)},
    {"FNIe", 2, std::string("\0\0\0\0", 4)},
    {"OLGe", 4, std::string("\x46\x00\x00\x02", 4)},
    {"2LGe", 4, std::string("\x00\x14\x00\x00", 4)},
    {"ANMe", 8, std::string("\x07Undulor", 8)},
    {"LFea", 4, std::string("\0\0\0\0", 4)},
};

std::string Le32(uint32_t v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

std::string ExpectedResource() {
  std::string out = std::string("\x01\x00", 2) + Le32(0) + Le32(12);
  for (const ExpectedProperty& p : kExpected) {
    out += std::string("MIB8") + p.key + Le32(0) + Le32(p.length) + p.data;
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", unsigned(c));
    out += two;
  }
  return out;
}

hostsim::EffectModule LoadRegistered() {
  hostsim::EffectModule module;
  std::string error;
  EXPECT_TRUE(module.LoadRegistered(UNDULOR_MODULE_PATH, error)) << error;
  return module;
}

TEST(RegistrationResource, IsTheHostLayoutOfTheEffectsTable) {
  const hostsim::EffectModule module = LoadRegistered();
  const std::string actual(module.resource().begin(), module.resource().end());
  const std::string expected = ExpectedResource();
  ASSERT_EQ(expected.size(), 302u);
  ASSERT_EQ(actual.size(), expected.size()) << Hex(actual);
  // Property by property, so that a failure names the property.
  size_t at = 10;
  EXPECT_EQ(Hex(actual.substr(0, at)), Hex(expected.substr(0, at))) << "header";
  for (const ExpectedProperty& p : kExpected) {
    const size_t size = 16 + p.data.size();
    EXPECT_EQ(Hex(actual.substr(at, size)), Hex(expected.substr(at, size))) << p.key;
    at += size;
  }
}

TEST(RegistrationResource, NamesTheEntryPointAndTheEffect) {
  const hostsim::EffectModule module = LoadRegistered();
  ASSERT_NE(module.entry(), nullptr);
  const hostsim::EffectRegistration& reg = module.registration();
  EXPECT_EQ(reg.entry_point, "MainEntry");
  EXPECT_EQ(reg.name, "Undulor");
  EXPECT_EQ(reg.match_name, "Undulor");
  EXPECT_EQ(reg.category, "$$$/AE/Effect/Category/Distort=Distort");
}

TEST(RegistrationResource, TheNamedEntryAnswersSetupWithTheResourcesWords) {
  const hostsim::EffectModule module = LoadRegistered();
  hostsim::Host host(module.entry());
  host.SetRegistration(module.registration());
  std::string about;
  ASSERT_EQ(host.About(&about), PF_Err_NONE);
  EXPECT_NE(about.find("\rUndulor, v1.6  ("), std::string::npos) << about;
  ASSERT_EQ(host.Setup(), PF_Err_NONE);
  EXPECT_EQ(host.effect_version(), module.registration().version);
  EXPECT_EQ(uint32_t(host.effect_out_flags()), module.registration().out_flags);
  EXPECT_EQ(uint32_t(host.effect_out_flags2()), module.registration().out_flags2);
  EXPECT_TRUE(host.warnings().empty()) << host.warnings().front();
  EXPECT_EQ(host.declarations().size(), 5u);
}

#if defined(_WIN32)
TEST(RegistrationResource, ModuleWithoutTheResourceIsAClearError) {
  hostsim::EffectModule module;
  std::string error;
  EXPECT_FALSE(module.LoadRegistered("kernel32.dll", error));
  EXPECT_NE(error.find("kernel32.dll: no PIPL resource 16000"), std::string::npos) << error;
  EXPECT_EQ(module.entry(), nullptr);
}
#else
// A copy of the module in a folder of its own, with or without a resource beside it.
std::string CopyModule(const std::string& name, const std::string* resource) {
  const std::string dir = testing::TempDir() + name;
  std::remove((dir + ".so").c_str());
  std::remove((dir + ".pipl").c_str());
  std::FILE* in = std::fopen(UNDULOR_MODULE_PATH, "rb");
  std::FILE* out = std::fopen((dir + ".so").c_str(), "wb");
  EXPECT_TRUE(in && out);
  if (!in || !out) return dir + ".so";
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) std::fwrite(buffer, 1, n, out);
  std::fclose(in);
  std::fclose(out);
  if (resource) {
    std::FILE* r = std::fopen((dir + ".pipl").c_str(), "wb");
    std::fwrite(resource->data(), 1, resource->size(), r);
    std::fclose(r);
  }
  return dir + ".so";
}

TEST(RegistrationResource, MissingOrBrokenResourceBesideTheModuleIsAClearError) {
  const std::string truncated = ExpectedResource().substr(0, 100);
  std::string wrong_entry = ExpectedResource();
  wrong_entry.replace(wrong_entry.find("MainEntry"), 9, "MainEntrx");
  struct Case {
    const char* name;
    const std::string* resource;
    const char* error;
  };
  const Case cases[] = {
      {"undulor_no_pipl", nullptr, "undulor_no_pipl.pipl: cannot open"},
      {"undulor_cut_pipl", &truncated, "undulor_cut_pipl.so: PiPL: property count 12 runs past the end"},
      {"undulor_bad_entry", &wrong_entry, "no entry point named \"MainEntrx\""},
  };
  for (const Case& c : cases) {
    hostsim::EffectModule module;
    std::string error;
    EXPECT_FALSE(module.LoadRegistered(CopyModule(c.name, c.resource), error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(module.entry(), nullptr) << c.name;
  }
}
#endif

}  // namespace
