// The Kdenlive effect description shipped with the filter lists the filter's own
// parameters: the same names in the same order, of matching types, with its defaults.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "filter_library.h"

namespace frei0r_test {
namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return "";
  std::string s(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return s;
}

bool Named(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::string(reinterpret_cast<const char*>(node->name)) == name;
}

// Kdenlive's widget types for each of frei0r's parameter types.
bool TypesMatch(int frei0r_type, const std::string& kdenlive_type) {
  switch (frei0r_type) {
    case F0R_PARAM_STRING:
      return kdenlive_type == "keywords";
    case F0R_PARAM_BOOL:
      return kdenlive_type == "bool" || kdenlive_type == "fixed";
    case F0R_PARAM_DOUBLE:
      return kdenlive_type == "animated" || kdenlive_type == "constant";
    default:
      return false;
  }
}

TEST(Frei0rKdenlive, TheEffectDescriptionListsTheFiltersParameters) {
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadFile(UNDULOR_KDENLIVE_XML, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
  ASSERT_TRUE(doc) << UNDULOR_KDENLIVE_XML << " is not well-formed XML";
  xmlNode* effect = xmlDocGetRootElement(doc.get());
  ASSERT_TRUE(effect && Named(effect, "effect"));

  f0r_plugin_info_t info{};
  Filter().get_plugin_info(&info);
  EXPECT_EQ(Attribute(effect, "tag"), std::string("frei0r.") + info.name);
  EXPECT_EQ(Attribute(effect, "id"), std::string("frei0r.") + info.name);

  std::vector<xmlNode*> params;
  for (xmlNode* n = effect->children; n; n = n->next) {
    if (Named(n, "parameter")) params.push_back(n);
  }
  ASSERT_EQ(params.size(), size_t(info.num_params));
  FilterInstance instance(Filter(), 64, 48);
  for (int i = 0; i < info.num_params; ++i) {
    f0r_param_info_t p{};
    Filter().get_param_info(&p, i);
    xmlNode* x = params[size_t(i)];
    const std::string type = Attribute(x, "type");
    EXPECT_EQ(Attribute(x, "name"), p.name) << "parameter " << i;
    EXPECT_TRUE(TypesMatch(p.type, type))
        << p.name << ": frei0r type " << p.type << ", Kdenlive " << type;
    const std::string dephault = Attribute(x, "default");
    if (p.type == F0R_PARAM_STRING) {
      EXPECT_EQ(dephault, instance.GetString(p.name)) << p.name;
      continue;
    }
    char* end = nullptr;
    const double value = std::strtod(dephault.c_str(), &end);
    ASSERT_TRUE(!dephault.empty() && *end == '\0') << p.name << ": default \"" << dephault << "\"";
    EXPECT_EQ(value, instance.GetDouble(p.name)) << p.name;
    // Kdenlive shows a value times its factor, between min and max.
    if (type == "animated" || type == "constant") {
      const double factor = std::strtod(Attribute(x, "factor").c_str(), nullptr);
      const double lo = std::strtod(Attribute(x, "min").c_str(), nullptr);
      const double hi = std::strtod(Attribute(x, "max").c_str(), nullptr);
      EXPECT_GT(factor, 0) << p.name;
      EXPECT_LE(lo, value * factor) << p.name;
      EXPECT_GE(hi, value * factor) << p.name;
      EXPECT_GE(lo / factor, 0) << p.name << ": frei0r's doubles are 0 to 1";
      EXPECT_LE(hi / factor, 1) << p.name << ": frei0r's doubles are 0 to 1";
    }
  }
}

}  // namespace
}  // namespace frei0r_test
