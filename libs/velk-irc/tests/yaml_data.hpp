/*
 * Turns one YAML document into plain nested values that outlive the parser: load_yaml has libyaml
 * build its document, convert copies that recursively into YamlNode values, and both libyaml
 * objects are freed before the tree is returned. The path helpers join a file name to a data
 * folder picked from the environment or the build, and the macro checks that same folder, so in a
 * test body it belongs ahead of the first load.
 */
#pragma once

// Reads a YAML test-vector file into a small tree (through libyaml).

#include <yaml.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velk::test {

// A scalar fills `scalar`, a sequence `items` and a mapping `members`. `is_scalar` tells an empty
// scalar from an empty sequence, mapping or document, which otherwise look alike.
struct YamlNode {
  std::string scalar;
  std::vector<YamlNode> items;
  std::vector<std::pair<std::string, YamlNode>> members;
  bool is_scalar = false;

  // Members keep the file's order and any duplicate keys, so the first match wins. The pointer
  // leads into this node and is good only while the node lives and its members stay unchanged.
  [[nodiscard]] const YamlNode* find(const std::string& key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
};

namespace detail {
inline YamlNode convert(yaml_document_t& doc, yaml_node_t* n) {
  YamlNode out;
  switch (n->type) {
    case YAML_SCALAR_NODE:
      out.is_scalar = true;
      // Taking the stated length keeps a NUL written as an escape in the YAML.
      out.scalar.assign(reinterpret_cast<const char*>(n->data.scalar.value), n->data.scalar.length);
      break;
    case YAML_SEQUENCE_NODE:
      // Items are node ids that the document resolves; `top` ends the used part of the array.
      for (yaml_node_item_t* i = n->data.sequence.items.start; i < n->data.sequence.items.top; ++i)
        out.items.push_back(convert(doc, yaml_document_get_node(&doc, *i)));
      break;
    case YAML_MAPPING_NODE:
      // Only a key's scalar text is kept, so a key that is itself a sequence or mapping becomes
      // "".
      for (yaml_node_pair_t* p = n->data.mapping.pairs.start; p < n->data.mapping.pairs.top; ++p)
        out.members.emplace_back(convert(doc, yaml_document_get_node(&doc, p->key)).scalar,
                                 convert(doc, yaml_document_get_node(&doc, p->value)));
      break;
    default: break;
  }
  return out;
}
}  // namespace detail

// The folder of the conformance data; VELK_CONFORMANCE_DIR in the environment
// overrides the build's location.
inline std::string conformance_dir() {
  const char* dir = std::getenv("VELK_CONFORMANCE_DIR");
  // A variable that is set but empty counts as unset.
  return dir && *dir ? dir : VELK_CONFORMANCE_DIR;
}

inline std::string conformance_file(const std::string& name) { return conformance_dir() + "/" + name; }

// The data lives outside the checkout: a test without it is skipped, unless
// CI is set, where it fails.
#define VELK_REQUIRE_CONFORMANCE_DATA()                                                                     \
  do {                                                                                                    \
    if (!std::filesystem::is_directory(::velk::test::conformance_dir())) {                                \
      if (const char* ci = std::getenv("CI"); ci && *ci)                                                  \
        FAIL() << "no conformance data at " << ::velk::test::conformance_dir() << " (VELK_CONFORMANCE_DIR)"; \
      GTEST_SKIP() << "no conformance data at " << ::velk::test::conformance_dir()                         \
                   << ": set VELK_CONFORMANCE_DIR to the folder to run this test";                          \
    }                                                                                                     \
  } while (false)

inline YamlNode load_yaml(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw std::runtime_error("can't open " + path);
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_file(&parser, file.get());
  yaml_document_t doc;
  // Loads the first document of the stream only. A failed load frees the document itself, which
  // leaves just the parser to delete here.
  if (!yaml_parser_load(&parser, &doc)) {
    yaml_parser_delete(&parser);
    throw std::runtime_error("can't parse " + path);
  }
  // A stream without a document parses well but has no root; it gives an empty node, not an error.
  yaml_node_t* root = yaml_document_get_root_node(&doc);
  YamlNode out = root ? detail::convert(doc, root) : YamlNode{};
  yaml_document_delete(&doc);
  yaml_parser_delete(&parser);
  return out;
}

}  // namespace velk::test
