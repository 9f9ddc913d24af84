// Turns the registration resource's source (resources/undulor.pipl) into the host's
// PiPL layout: a resource script for windres, with the data as numbers, and the raw
// bytes. Names in the source resolve to the constants of effect/effect_info.h.
//
//   undulor_pipl_gen SOURCE RC_OUT BYTES_OUT
//
// Layout, little-endian: a 16-bit reserved word 1, a 32-bit version 0, a 32-bit property
// count; then per property the vendor, the key, an id 0, the data's length and the data
// zero-padded to a multiple of 4. Four-character codes are stored as the packed 32-bit
// constant ('kind' = 0x6B696E64), so their characters appear reversed.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect/effect_info.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr const char* kVendor = "8BIM";

// A failure in the source, reported with its file and line.
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const std::map<std::string, std::string>& TextConstants() {
  static const std::map<std::string, std::string> constants = {
      {"kEffectName", kEffectName},
      {"kEffectMatchName", kEffectMatchName},
      {"kEffectCategory", kEffectCategory},
      {"kEntryPointName", kEntryPointName},
  };
  return constants;
}

const std::map<std::string, uint32_t>& WordConstants() {
  static const std::map<std::string, uint32_t> constants = {
      {"EFFECT_VERSION", EFFECT_VERSION},
      {"kGlobalOutFlags", kGlobalOutFlags},
      {"kGlobalOutFlags2", kGlobalOutFlags2},
  };
  return constants;
}

uint32_t PackCode(const std::string& code) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

void Put16(Bytes& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void Put32(Bytes& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

bool IsName(const std::string& value) {
  const char c = value[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

std::string Text(const std::string& value) {
  const auto it = TextConstants().find(value);
  if (it == TextConstants().end()) {
    throw SourceError("\"" + value + "\" is not a text constant of effect/effect_info.h");
  }
  return it->second;
}

uint32_t Number(const std::string& value, uint32_t max) {
  if (IsName(value)) {
    const auto it = WordConstants().find(value);
    if (it == WordConstants().end()) {
      throw SourceError("\"" + value + "\" is not a word constant of effect/effect_info.h");
    }
    if (it->second > max) throw SourceError(value + " does not fit the property");
    return it->second;
  }
  size_t used = 0;
  unsigned long long number = 0;
  try {
    number = std::stoull(value, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != value.size() || value[0] == '-') {
    throw SourceError("\"" + value + "\" is not a number");
  }
  if (number > max) throw SourceError(value + " does not fit the property");
  return uint32_t(number);
}

// One property's data, unpadded, and the length the resource records for it.
struct Data {
  Bytes bytes;
  uint32_t length = 0;
};

void PadTo4(Bytes& bytes) {
  while (bytes.size() % 4) bytes.push_back(0);
}

Data Encode(const std::string& kind, const std::string& value) {
  Data data;
  if (kind == "code") {
    if (value.size() != 4) throw SourceError("code \"" + value + "\" is not four characters");
    Put32(data.bytes, PackCode(value));
  } else if (kind == "pstring") {
    // The length byte and the characters, no NUL; the recorded length counts the padding.
    const std::string text = Text(value);
    if (text.size() > 255) throw SourceError(value + " is too long for a Pascal string");
    data.bytes.push_back(uint8_t(text.size()));
    data.bytes.insert(data.bytes.end(), text.begin(), text.end());
    PadTo4(data.bytes);
  } else if (kind == "cstring") {
    // The characters and their NUL; the recorded length counts the NUL and the padding.
    const std::string text = Text(value);
    data.bytes.assign(text.begin(), text.end());
    data.bytes.push_back(0);
    PadTo4(data.bytes);
  } else if (kind == "version") {
    const size_t dot = value.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == value.size()) {
      throw SourceError("version \"" + value + "\" is not major.minor");
    }
    Put16(data.bytes, Number(value.substr(0, dot), 0xFFFF));
    Put16(data.bytes, Number(value.substr(dot + 1), 0xFFFF));
  } else if (kind == "long") {
    Put32(data.bytes, Number(value, 0xFFFFFFFFu));
  } else if (kind == "short") {
    // A 16-bit value in a 4-byte slot; the recorded length is 2.
    Put16(data.bytes, Number(value, 0xFFFF));
    data.length = 2;
    PadTo4(data.bytes);
    return data;
  } else {
    throw SourceError("unknown kind \"" + kind +
                      "\" (code, pstring, cstring, version, long or short)");
  }
  data.length = uint32_t(data.bytes.size());
  return data;
}

struct Property {
  std::string key;
  Data data;
};

std::vector<Property> ReadSource(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot open the resource source");
  std::vector<Property> properties;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::string key, kind, value, extra;
    if (!(fields >> key)) continue;
    try {
      if (!(fields >> kind >> value) || (fields >> extra)) {
        throw SourceError("expected \"key kind value\"");
      }
      if (key.size() != 4) throw SourceError("key \"" + key + "\" is not four characters");
      for (const Property& p : properties) {
        if (p.key == key) throw SourceError("key \"" + key + "\" appears twice");
      }
      properties.push_back({key, Encode(kind, value)});
    } catch (const SourceError& e) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  if (properties.empty()) throw std::runtime_error(path + ": no properties");
  return properties;
}

Bytes Assemble(const std::vector<Property>& properties) {
  Bytes out;
  Put16(out, 1);  // reserved
  Put32(out, 0);  // PiPL version
  Put32(out, uint32_t(properties.size()));
  for (const Property& p : properties) {
    Put32(out, PackCode(kVendor));
    Put32(out, PackCode(p.key));
    Put32(out, 0);  // id
    Put32(out, p.data.length);
    out.insert(out.end(), p.data.bytes.begin(), p.data.bytes.end());
  }
  return out;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08XL", unsigned(value));
  return text;
}

uint32_t Word32At(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
         (uint32_t(bytes[at + 3]) << 24);
}

// The resource as windres reads it: a bare number is a 16-bit word, one ending in L a
// 32-bit word, both stored little-endian. Numbers sidestep the resource compiler's
// string escapes and its NUL handling.
std::string ResourceScript(const std::vector<Property>& properties, const Bytes& bytes,
                           const std::string& source) {
  std::ostringstream rc;
  const std::string name = source.substr(source.find_last_of("/\\") + 1);
  rc << "// Generated by undulor_pipl_gen from " << name << "; edit that file instead.\n"
     << "// The registration resource in the host's PiPL layout, " << bytes.size()
     << " bytes.\n"
     << "LANGUAGE " << (kPiPLResourceLanguage & 0x3FF) << ", " << (kPiPLResourceLanguage >> 10)
     << "\n"
     << kPiPLResourceId << " " << kPiPLResourceType << "\n"
     << "BEGIN\n"
     << "  0x0001,       // reserved\n"
     << "  " << Hex32(0) << ",  // PiPL version\n"
     << "  " << Hex32(uint32_t(properties.size())) << ",  // property count\n";
  // Four words a line: a property's vendor, key, id and length, then its data.
  size_t at = 10;
  for (const Property& p : properties) {
    rc << "  // '" << kVendor << "' '" << p.key << "', id 0, length " << p.data.length << "\n";
    const size_t end = at + 16 + p.data.bytes.size();
    for (size_t line = at; line < end; line += 16) {
      rc << " ";
      for (size_t word = line; word < end && word < line + 16; word += 4) {
        rc << " " << Hex32(Word32At(bytes, word)) << (word + 4 < bytes.size() ? "," : "");
      }
      rc << "\n";
    }
    at = end;
  }
  rc << "END\n";
  return rc.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), std::streamsize(contents.size()));
  out.close();
  if (!out) throw std::runtime_error(path + ": cannot write");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: undulor_pipl_gen SOURCE RC_OUT BYTES_OUT\n");
    return 2;
  }
  try {
    const std::vector<Property> properties = ReadSource(argv[1]);
    const Bytes bytes = Assemble(properties);
    WriteFile(argv[2], ResourceScript(properties, bytes, argv[1]));
    WriteFile(argv[3], std::string(bytes.begin(), bytes.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "undulor_pipl_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
