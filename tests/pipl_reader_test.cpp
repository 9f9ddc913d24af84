// The stand-in host's reading of registration resources: well-formed ones, malformed ones
// of every kind a careless resource tool could produce, and the warning a host gives when
// GLOBAL_SETUP disagrees with the resource.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/pipl.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Builds resources property by property; `count` and header words can be set wrong on
// purpose.
struct Resource {
  struct Property {
    std::string key;  // as bytes in the file, e.g. "dnik"
    Bytes data;       // padded to 4 by Build
    uint32_t length;  // the recorded length
    std::string vendor = "MIB8";
  };
  std::vector<Property> properties;
  uint16_t reserved = 1;
  uint32_t version = 0;
  int64_t count = -1;  // the real count unless set

  Resource& Add(const std::string& key, const std::string& data, int64_t length = -1) {
    properties.push_back({key, Bytes(data.begin(), data.end()),
                          uint32_t(length < 0 ? int64_t(data.size()) : length)});
    return *this;
  }

  Bytes Build() const {
    Bytes out;
    Put16(out, reserved);
    Put32(out, version);
    Put32(out, uint32_t(count < 0 ? int64_t(properties.size()) : count));
    for (const Property& p : properties) {
      out.insert(out.end(), p.vendor.begin(), p.vendor.end());
      out.insert(out.end(), p.key.begin(), p.key.end());
      Put32(out, 0);
      Put32(out, p.length);
      out.insert(out.end(), p.data.begin(), p.data.end());
      while (out.size() % 4 != 2) out.push_back(0);
    }
    return out;
  }
};

std::string Word(uint32_t v) {
  Bytes b;
  Put32(b, v);
  return std::string(b.begin(), b.end());
}

std::string Pascal(const std::string& s) { return std::string(1, char(s.size())) + s; }

// A complete effect registration, as small as the host accepts.
Resource Effect() {
  Resource r;
  r.Add("dnik", "TKFe")
      .Add("eman", Pascal("Wave"), 8)
      .Add("gtac", Pascal("Distort"), 8)
      .Add("4668", std::string("Entry\0", 6), 8)
      .Add("REVe", Word(0x00080000))
      .Add("FNIe", std::string("\0\0", 2))
      .Add("OLGe", Word(0x02000046))
      .Add("2LGe", Word(0x00001400))
      .Add("ANMe", Pascal("Wave Match"), 12);
  return r;
}

bool Parse(const Bytes& bytes, hostsim::PiPL& pipl, std::string& error) {
  // An exact-size heap copy, so that a read past the end is caught by the sanitizers.
  std::vector<unsigned char> exact(bytes);
  exact.shrink_to_fit();
  return hostsim::ParsePiPL(exact.data(), exact.size(), pipl, error);
}

TEST(PiPLReader, ParsesEveryPropertyWithItsRecordedLength) {
  hostsim::PiPL pipl;
  std::string error;
  ASSERT_TRUE(Parse(Effect().Build(), pipl, error)) << error;
  ASSERT_EQ(pipl.properties.size(), 9u);
  const hostsim::PiPLProperty& kind = pipl.properties[0];
  EXPECT_EQ(kind.vendor, hostsim::FourCC("8BIM"));
  EXPECT_EQ(kind.key, hostsim::FourCC("kind"));
  EXPECT_EQ(kind.id, 0);
  EXPECT_EQ(std::string(kind.data.begin(), kind.data.end()), "TKFe");
  // A 16-bit value in a 4-byte slot: the data is the recorded 2 bytes, the next
  // property starts after the padding.
  const hostsim::PiPLProperty* info = pipl.Find(hostsim::FourCC("eINF"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->data.size(), 2u);
  EXPECT_EQ(pipl.properties[6].key, hostsim::FourCC("eGLO"));
  EXPECT_EQ(pipl.Find(hostsim::FourCC("none")), nullptr);
}

TEST(PiPLReader, ReadsTheRegistrationAHostNeeds) {
  hostsim::PiPL pipl;
  hostsim::EffectRegistration reg;
  std::string error;
  ASSERT_TRUE(Parse(Effect().Build(), pipl, error)) << error;
  ASSERT_TRUE(hostsim::ReadRegistration(pipl, reg, error)) << error;
  EXPECT_EQ(reg.name, "Wave");
  EXPECT_EQ(reg.category, "Distort");
  EXPECT_EQ(reg.match_name, "Wave Match");
  EXPECT_EQ(reg.entry_point, "Entry");
  EXPECT_EQ(reg.version, 0x00080000u);
  EXPECT_EQ(reg.out_flags, 0x02000046u);
  EXPECT_EQ(reg.out_flags2, 0x00001400u);
}

TEST(PiPLReader, RejectsMalformedResources) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  auto with = [](auto change) {
    Resource r = Effect();
    change(r);
    return r.Build();
  };
  Bytes good = Effect().Build();
  Bytes trailing = good;
  trailing.insert(trailing.end(), 4, 0);
  // Two properties announced and room for two headers, but the first one's data leaves
  // 12 bytes, less than a header.
  Bytes short_second = with([](Resource& r) {
    r.properties.resize(1);
    r.count = 2;
  });
  short_second.insert(short_second.end(), 12, 0);

  const Case cases[] = {
      {"empty", Bytes{}, "truncated header: 0 bytes"},
      {"header cut short", Bytes(good.begin(), good.begin() + 9), "truncated header: 9 bytes"},
      {"reserved word not 1", with([](Resource& r) { r.reserved = 2; }), "reserved word is 2"},
      {"unknown version", with([](Resource& r) { r.version = 1; }), "version 1, expected 0"},
      {"count one more than the properties", with([](Resource& r) { r.count = 10; }),
       "property 9 at offset 210: header runs past the end"},
      {"count needing more bytes than there are", with([](Resource& r) { r.count = 13; }),
       "property count 13 runs past the end of 210 bytes"},
      {"count near 2^32", with([](Resource& r) { r.count = 0xFFFFFFFF; }),
       "property count 4294967295 runs past the end"},
      {"second header cut short", short_second, "property 1 at offset 30: header runs past"},
      {"length past the end", with([](Resource& r) { r.properties.back().length = 400; }),
       "('eMNA'): length 400 runs past the end"},
      {"length near 2^32", with([](Resource& r) { r.properties.back().length = 0xFFFFFFFF; }),
       "length 4294967295 runs past the end"},
      {"length's padding missing", with([](Resource& r) { r.properties.back().length = 13; }),
       "length 13 runs past the end"},
      {"wrong vendor", with([](Resource& r) { r.properties[2].vendor = "DCBA"; }),
       "property 2 at offset 54: vendor 'ABCD', expected '8BIM'"},
      {"bytes after the last property", trailing, "4 bytes after the last property"},
  };
  for (const Case& c : cases) {
    hostsim::PiPL pipl;
    std::string error;
    EXPECT_FALSE(Parse(c.bytes, pipl, error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PiPLReader, EveryTruncationOfAGoodResourceIsRejected) {
  const Bytes good = Effect().Build();
  for (size_t size = 0; size < good.size(); ++size) {
    hostsim::PiPL pipl;
    std::string error;
    EXPECT_FALSE(Parse(Bytes(good.begin(), good.begin() + long(size)), pipl, error)) << size;
    EXPECT_FALSE(error.empty()) << size;
  }
}

TEST(PiPLReader, RejectsRegistrationsAHostCannotUse) {
  struct Case {
    const char* name;
    Resource resource;
    const char* error;
  };
  auto with = [](auto change) {
    Resource r = Effect();
    change(r);
    return r;
  };
  auto drop = [&](const std::string& key) {
    return with([key](Resource& r) {
      for (auto it = r.properties.begin(); it != r.properties.end(); ++it) {
        if (it->key == key) {
          r.properties.erase(it);
          return;
        }
      }
    });
  };
  const Case cases[] = {
      {"not an effect", with([](Resource& r) { r.properties[0].data = {'R', 'T', 'L', 'F'}; }),
       "'kind' is 'FLTR', not an effect"},
      {"no entry point", drop("4668"), "no '8664' property"},
      {"no match name", drop("ANMe"), "no 'eMNA' property"},
      {"no flags", drop("OLGe"), "no 'eGLO' property"},
      {"Pascal length past its data", with([](Resource& r) { r.properties[1].data[0] = 8; }),
       "'name': the Pascal string's length byte runs past its data"},
      {"entry point without NUL",
       with([](Resource& r) {
         r.properties[3].data = {'E', 'n', 't', 'r', 'y', 'X', 'Y', 'Z'};
       }),
       "'8664': the C string has no NUL"},
      {"empty entry point",
       with([](Resource& r) { r.properties[3].data = Bytes(8, 0); }), "'8664' names no entry"},
      {"version word of 2 bytes", with([](Resource& r) { r.properties[4].length = 2; }),
       "'eVER': length 2, a 32-bit word needs 4"},
      {"key twice", with([](Resource& r) { r.Add("eman", Pascal("Again"), 8); }),
       "'name' appears twice"},
  };
  for (const Case& c : cases) {
    hostsim::PiPL pipl;
    hostsim::EffectRegistration reg;
    std::string error;
    ASSERT_TRUE(Parse(c.resource.Build(), pipl, error)) << c.name << ": " << error;
    EXPECT_FALSE(hostsim::ReadRegistration(pipl, reg, error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

// What the fake effect's GLOBAL_SETUP reports.
A_u_long g_version = 0;
PF_OutFlags g_flags = 0;
PF_OutFlags2 g_flags2 = 0;

PF_Err FakeEntry(PF_Cmd cmd, PF_InData*, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*,
                 void*) {
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->my_version = g_version;
    out_data->out_flags = g_flags;
    out_data->out_flags2 = g_flags2;
  }
  return PF_Err_NONE;
}

TEST(PiPLRegistration, HostWarnsWhenGlobalSetupDisagreesWithTheResource) {
  hostsim::EffectRegistration reg;
  reg.version = 0x00080000;
  reg.out_flags = 0x02000046;
  reg.out_flags2 = 0x00001400;
  struct Case {
    const char* name;
    A_u_long version;
    PF_OutFlags flags;
    PF_OutFlags2 flags2;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"all equal", 0x00080000, 0x02000046, 0x00001400, {}},
      {"version", 0x00080200, 0x02000046, 0x00001400,
       {"GLOBAL_SETUP reports my_version 0x00080200, the resource's eVER is 0x00080000"}},
      {"one flag more", 0x00080000, 0x02000047, 0x00001400,
       {"GLOBAL_SETUP reports out_flags 0x02000047, the resource's eGLO is 0x02000046"}},
      {"flags 2 missing", 0x00080000, 0x02000046, 0,
       {"GLOBAL_SETUP reports out_flags2 0x00000000, the resource's eGL2 is 0x00001400"}},
  };
  for (const Case& c : cases) {
    g_version = c.version;
    g_flags = c.flags;
    g_flags2 = c.flags2;
    hostsim::Host host(&FakeEntry);
    host.SetRegistration(reg);
    ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE) << c.name;
    EXPECT_EQ(host.warnings(), c.warnings) << c.name;
  }
}

TEST(PiPLRegistration, HostWithoutAResourceChecksNothing) {
  g_version = 1;
  g_flags = 2;
  g_flags2 = 3;
  hostsim::Host host(&FakeEntry);
  ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
  EXPECT_TRUE(host.warnings().empty());
}

}  // namespace
