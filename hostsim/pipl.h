// The registration resource (PiPL) as a host reads it: the bytes parsed into properties,
// and what the host learns from them about an effect before it calls any of its code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// A four-character code packed as the host writes it ('kind' is 0x6B696E64). The resource
// stores the packed word little-endian, so the characters appear reversed.
constexpr uint32_t FourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
// The code's characters, with unprintable ones as \xNN.
std::string FourCCText(uint32_t code);

constexpr uint32_t kPiPLVendor = FourCC("8BIM");

// Where a Windows host finds the resource in a module.
constexpr const char* kPiPLResourceTypeName = "PIPL";
constexpr int kPiPLResourceNumber = 16000;
constexpr int kPiPLResourceLanguageId = 0x0409;  // English (United States)

struct PiPLProperty {
  uint32_t vendor = 0;
  uint32_t key = 0;
  int32_t id = 0;
  std::vector<unsigned char> data;  // as many bytes as the property's length says
};

struct PiPL {
  std::vector<PiPLProperty> properties;

  // The first property with that key, or null.
  const PiPLProperty* Find(uint32_t key) const;
};

// Parses a resource: a 10-byte header (16-bit reserved word 1, 32-bit version 0, 32-bit
// property count), then per property its vendor, key, id, length and the data padded to
// a multiple of 4, all little-endian. On malformed input returns false with a message
// saying what is wrong and at which offset; never reads outside [bytes, bytes + size).
bool ParsePiPL(const unsigned char* bytes, size_t size, PiPL& pipl, std::string& error);

// What a host takes from an effect's resource.
struct EffectRegistration {
  std::string name;         // 'name', the display name
  std::string category;     // 'catg'
  std::string match_name;   // 'eMNA'
  std::string entry_point;  // '8664', the function the host calls on x86-64 Windows
  uint32_t version = 0;     // 'eVER'
  uint32_t out_flags = 0;   // 'eGLO'
  uint32_t out_flags2 = 0;  // 'eGL2'
};

// Reads an effect's registration; false, with a message naming the property, when the
// resource is not an effect's or a property the host needs is missing or malformed.
bool ReadRegistration(const PiPL& pipl, EffectRegistration& registration, std::string& error);

}  // namespace hostsim
