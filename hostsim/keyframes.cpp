#include "hostsim/keyframes.h"

#include <vector>

#include "hostsim/numbers.h"

namespace hostsim {

namespace {

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool Number(std::string_view text, const char* what, double& value, std::string& error) {
  if (ParseDouble(text, value)) return true;
  error = text.empty() ? std::string("a ") + what + " is missing"
                       : Quoted(text) + " is not a number (" + what + ")";
  return false;
}

// One "T:V" or "T:X;Y" key, with an optional trailing "h".
bool ParseKey(std::string_view key, size_t n, int values, double& time, double* v, bool& hold,
              std::string& error) {
  const std::string where = "key " + std::to_string(n) + " " + Quoted(key) + ": ";
  if (key.empty()) {
    error = "key " + std::to_string(n) + " is empty";
    return false;
  }
  const size_t colon = key.find(':');
  if (colon == std::string_view::npos) {
    error = where + "no ':' between time and value";
    return false;
  }
  std::string why;
  if (!Number(key.substr(0, colon), "time in seconds", time, why)) {
    error = where + why;
    return false;
  }
  std::string_view rest = key.substr(colon + 1);
  hold = !rest.empty() && rest.back() == 'h';
  if (hold) rest.remove_suffix(1);
  const std::vector<std::string_view> parts = Split(rest, ';');
  if (static_cast<int>(parts.size()) != values) {
    error = where + (values == 1 ? "one value expected" : "a value X;Y expected");
    return false;
  }
  for (int i = 0; i < values; ++i) {
    if (!Number(parts[static_cast<size_t>(i)], "value", v[i], why)) {
      error = where + why;
      return false;
    }
  }
  return true;
}

// Keyframes with `values` numbers each, into one Animated per number.
bool ParseKeys(std::string_view text, int values, hostsim::Animated* out, std::string& error) {
  std::vector<hostsim::Key> keys[2];
  const std::vector<std::string_view> parts = Split(text, ',');
  for (size_t i = 0; i < parts.size(); ++i) {
    double time = 0, v[2] = {0, 0};
    bool hold = false;
    if (!ParseKey(parts[i], i + 1, values, time, v, hold, error)) return false;
    // Keys are written in time order, each later than the one before: two keys at one
    // time, or a key before its predecessor, is a slip rather than something to sort.
    if (i > 0 && !(time > keys[0].back().time)) {
      const std::string_view previous = parts[i - 1].substr(0, parts[i - 1].find(':'));
      error = "key " + std::to_string(i + 1) + " " + Quoted(parts[i]) + ": its time " +
              std::string(parts[i].substr(0, parts[i].find(':'))) + " s is not after key " +
              std::to_string(i) + "'s " + std::string(previous) + " s";
      return false;
    }
    for (int c = 0; c < values; ++c) keys[c].push_back({time, v[c], hold});
  }
  for (int c = 0; c < values; ++c) out[c] = hostsim::Animated(std::move(keys[c]));
  return true;
}

bool IsKeyframes(std::string_view text) { return text.find(':') != std::string_view::npos; }

}  // namespace

bool ParseAnimated(std::string_view text, hostsim::Animated& value, std::string& error) {
  if (text.empty()) {
    error = "no value given";
    return false;
  }
  if (IsKeyframes(text)) return ParseKeys(text, 1, &value, error);
  double v = 0;
  if (!Number(text, "value", v, error)) return false;
  value = hostsim::Animated(v);
  return true;
}

bool ParsePointAnimated(std::string_view text, hostsim::Animated& x, hostsim::Animated& y,
                        std::string& error) {
  if (text.empty()) {
    error = "no value given";
    return false;
  }
  if (IsKeyframes(text)) {
    hostsim::Animated xy[2];
    if (!ParseKeys(text, 2, xy, error)) return false;
    x = xy[0];
    y = xy[1];
    return true;
  }
  const std::vector<std::string_view> parts = Split(text, ',');
  double v[2] = {0, 0};
  if (parts.size() != 2) {
    error = Quoted(text) + " is not a point X,Y";
    return false;
  }
  for (size_t i = 0; i < 2; ++i) {
    if (!Number(parts[i], i == 0 ? "X" : "Y", v[i], error)) return false;
  }
  x = hostsim::Animated(v[0]);
  y = hostsim::Animated(v[1]);
  return true;
}

}  // namespace hostsim
