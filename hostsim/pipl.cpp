#include "hostsim/pipl.h"

#include <cstdio>

namespace hostsim {

namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kPropertyHeaderSize = 16;

uint32_t Read32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t Read16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

std::string Quoted(uint32_t code) { return "'" + FourCCText(code) + "'"; }

bool Fail(std::string& error, const std::string& message) {
  error = "PiPL: " + message;
  return false;
}

// Reads a property's Pascal string: a length byte, then that many characters.
bool PascalString(const PiPLProperty& p, std::string& out, std::string& error) {
  if (p.data.empty() || size_t(p.data[0]) + 1 > p.data.size()) {
    return Fail(error, Quoted(p.key) + ": the Pascal string's length byte runs past its data");
  }
  out.assign(p.data.begin() + 1, p.data.begin() + 1 + p.data[0]);
  return true;
}

bool CString(const PiPLProperty& p, std::string& out, std::string& error) {
  size_t end = 0;
  while (end < p.data.size() && p.data[end] != 0) ++end;
  if (end == p.data.size()) return Fail(error, Quoted(p.key) + ": the C string has no NUL");
  out.assign(p.data.begin(), p.data.begin() + end);
  return true;
}

bool Word(const PiPLProperty& p, uint32_t& out, std::string& error) {
  if (p.data.size() != 4) {
    return Fail(error, Quoted(p.key) + ": length " + std::to_string(p.data.size()) +
                           ", a 32-bit word needs 4");
  }
  out = Read32(p.data.data());
  return true;
}

}  // namespace

std::string FourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned char c = static_cast<unsigned char>(code >> shift);
    if (c >= 0x20 && c < 0x7F) {
      text += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      text += escaped;
    }
  }
  return text;
}

const PiPLProperty* PiPL::Find(uint32_t key) const {
  for (const PiPLProperty& p : properties) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

bool ParsePiPL(const unsigned char* bytes, size_t size, PiPL& pipl, std::string& error) {
  pipl.properties.clear();
  if (!bytes || size < kHeaderSize) {
    return Fail(error, "truncated header: " + std::to_string(size) + " bytes, the header has " +
                           std::to_string(kHeaderSize));
  }
  const uint16_t reserved = Read16(bytes);
  const uint32_t version = Read32(bytes + 2);
  const uint32_t count = Read32(bytes + 6);
  if (reserved != 1) {
    return Fail(error, "reserved word is " + std::to_string(reserved) + ", expected 1");
  }
  if (version != 0) return Fail(error, "version " + std::to_string(version) + ", expected 0");
  // Checked before anything is allocated for the properties.
  if (uint64_t(count) * kPropertyHeaderSize > size - kHeaderSize) {
    return Fail(error, "property count " + std::to_string(count) + " runs past the end of " +
                           std::to_string(size) + " bytes");
  }
  size_t at = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string where = "property " + std::to_string(i) + " at offset " + std::to_string(at);
    if (size - at < kPropertyHeaderSize) return Fail(error, where + ": header runs past the end");
    PiPLProperty p;
    p.vendor = Read32(bytes + at);
    p.key = Read32(bytes + at + 4);
    p.id = int32_t(Read32(bytes + at + 8));
    const uint32_t length = Read32(bytes + at + 12);
    at += kPropertyHeaderSize;
    if (p.vendor != kPiPLVendor) {
      return Fail(error, where + ": vendor " + Quoted(p.vendor) + ", expected " +
                             Quoted(kPiPLVendor));
    }
    const uint64_t padded = (uint64_t(length) + 3) / 4 * 4;
    if (padded > size - at) {
      return Fail(error, where + " (" + Quoted(p.key) + "): length " + std::to_string(length) +
                             " runs past the end");
    }
    p.data.assign(bytes + at, bytes + at + length);
    at += size_t(padded);
    pipl.properties.push_back(std::move(p));
  }
  if (at != size) {
    return Fail(error, std::to_string(size - at) + " bytes after the last property");
  }
  return true;
}

bool ReadRegistration(const PiPL& pipl, EffectRegistration& registration, std::string& error) {
  registration = EffectRegistration();
  for (size_t i = 0; i < pipl.properties.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (pipl.properties[i].key == pipl.properties[j].key) {
        return Fail(error, Quoted(pipl.properties[i].key) + " appears twice");
      }
    }
  }
  auto need = [&](const char(&key)[5], const PiPLProperty*& p) {
    p = pipl.Find(FourCC(key));
    if (!p) return Fail(error, std::string("no '") + key + "' property");
    return true;
  };
  const PiPLProperty* p = nullptr;
  uint32_t kind = 0;
  if (!need("kind", p) || !Word(*p, kind, error)) return false;
  if (kind != FourCC("eFKT")) {
    return Fail(error, "'kind' is " + Quoted(kind) + ", not an effect ('eFKT')");
  }
  return need("name", p) && PascalString(*p, registration.name, error) &&
         need("catg", p) && PascalString(*p, registration.category, error) &&
         need("eMNA", p) && PascalString(*p, registration.match_name, error) &&
         need("8664", p) && CString(*p, registration.entry_point, error) &&
         (!registration.entry_point.empty() || Fail(error, "'8664' names no entry point")) &&
         need("eVER", p) && Word(*p, registration.version, error) &&
         need("eGLO", p) && Word(*p, registration.out_flags, error) &&
         need("eGL2", p) && Word(*p, registration.out_flags2, error);
}

}  // namespace hostsim
