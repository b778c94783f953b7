#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "base/ascii_text.hpp"
#include "base/numbers.hpp"
#include "base/text.hpp"
#include "nx/package.hpp"

namespace nx::package {

namespace {

// Comments, processing instructions, document type declarations and white-space-only text stay
// visible as nodes, so that an element's first child is what the document really holds and the
// document's shape can be checked: pugixml itself accepts several roots, skips a DOCTYPE and drops
// text after the root. parse_fragment keeps text outside the root as nodes, for the shape check;
// parse_declaration keeps the XML declaration as a node, because pugixml accepts one anywhere
// outside the root and more than once.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_doctype | pugi::parse_comments |
                                 pugi::parse_pi | pugi::parse_ws_pcdata | pugi::parse_fragment |
                                 pugi::parse_declaration;

bool is_text(const pugi::xml_node& node) {
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The element's value: its first child when that child is text, together with the text and
// CDATA sections that directly follow it (one run of character data). None otherwise.
std::optional<std::string> element_text(const pugi::xml_node& element) {
  pugi::xml_node child = element.first_child();
  if (!child || !is_text(child)) return std::nullopt;
  std::string text;
  for (; child && is_text(child); child = child.next_sibling())
    text += child.value();
  return text;
}

// The trimmed text of an element, or none when it has no text or only white space.
std::optional<std::string_view> trimmed_value(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view trimmed = base::text::trim_unicode_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

NxResult<std::optional<std::uint32_t>> decimal_u32_element(const pugi::xml_node& element) {
  auto text = element_text(element);
  if (!trimmed_value(text)) return std::nullopt;
  auto value = parse_decimal_u32(*text);
  if (!value) return std::unexpected(value.error());
  return *value;
}

NxResult<std::uint64_t> title_id_element(std::string_view trimmed) {
  // Only the lower-case prefix is removed: "0X..." is not hexadecimal and fails as a whole.
  if (trimmed.starts_with("0x")) trimmed.remove_prefix(2);
  auto value = base::text::parse_hex_u64(trimmed);
  if (!value)
    return std::unexpected(NxError::invalid("invalid hex u64 '" + std::string(trimmed) + "'"));
  return *value;
}

NxResult<ContentEntry> read_content(const pugi::xml_node& content) {
  ContentEntry entry;
  for (pugi::xml_node child : content.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    auto text = element_text(child);
    if (name == "Type") {
      entry.type = text ? std::string(base::text::trim_unicode_space(*text)) : std::string();
    } else if (name == "Id") {
      entry.id =
          text ? base::text::ascii_lower(base::text::trim_unicode_space(*text)) : std::string();
    } else if (name == "Size") {
      entry.size.reset();
      if (auto trimmed = trimmed_value(text)) {
        auto size = base::text::parse_decimal_u64(*trimmed);
        if (!size) {
          return std::unexpected(
              NxError::cnmt_xml("invalid Content/Size '" + std::string(*trimmed) + "'"));
        }
        entry.size = *size;
      }
    } else if (name == "Hash") {
      entry.hash.reset();
      if (auto trimmed = trimmed_value(text)) entry.hash = base::text::ascii_lower(*trimmed);
    } else if (name == "KeyGeneration") {
      auto value = decimal_u32_element(child);
      if (!value) return std::unexpected(value.error());
      entry.key_generation = *value;
    }
  }
  return entry;
}

// Refuses what pugixml would accept silently: a DOCTYPE, no root element or more than one, text
// outside the root, and an XML declaration anywhere but at the very start of the document.
// Comments and processing instructions may surround the root.
NxResult<pugi::xml_node> single_root(const pugi::xml_document& document) {
  pugi::xml_node root;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_declaration:
        if (node != document.first_child()) {
          return std::unexpected(
              NxError::cnmt_xml("an XML declaration is allowed only at the start"));
        }
        break;
      case pugi::node_doctype:
        return std::unexpected(NxError::cnmt_xml("a document type declaration is not allowed"));
      case pugi::node_element:
        if (root) return std::unexpected(NxError::cnmt_xml("more than one root element"));
        root = node;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        if (!base::text::trim_unicode_space(node.value()).empty() ||
            node.type() == pugi::node_cdata) {
          return std::unexpected(NxError::cnmt_xml("text outside the root element"));
        }
        break;
      default:
        break;
    }
  }
  if (!root) return std::unexpected(NxError::cnmt_xml("no root element"));
  return root;
}

NxResult<pugi::xml_node> parse_document(pugi::xml_document& document, std::string_view xml) {
  // pugixml ends its scan at a NUL byte, which would let a document be cut short unnoticed; a NUL
  // is never allowed in XML anyway.
  if (auto nul = xml.find('\0'); nul != std::string_view::npos) {
    return std::unexpected(
        NxError::cnmt_xml("unexpected NUL character at offset " + std::to_string(nul)));
  }
  pugi::xml_parse_result result =
      document.load_buffer(xml.data(), xml.size(), kParseFlags, pugi::encoding_utf8);
  if (!result) {
    return std::unexpected(NxError::cnmt_xml(std::string(result.description()) + " at offset " +
                                             std::to_string(result.offset)));
  }
  return single_root(document);
}

}  // namespace

NxResult<ContentMetaInfo> parse_cnmt_xml(std::string_view xml) {
  pugi::xml_document document;
  auto root = parse_document(document, xml);
  if (!root) return std::unexpected(root.error());
  if (std::string_view(root->name()) != "ContentMeta") {
    return std::unexpected(NxError::cnmt_xml(
        "unexpected root element <" + std::string(root->name()) + ">, expected <ContentMeta>"));
  }

  ContentMetaInfo info;
  for (pugi::xml_node child : root->children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = child.name();
    if (name == "Type") {
      auto text = element_text(child);
      info.type.reset();
      if (text) info.type = std::string(base::text::trim_unicode_space(*text));
    } else if (name == "Id") {
      info.id.reset();
      auto text = element_text(child);
      if (auto trimmed = trimmed_value(text)) {
        auto id = title_id_element(*trimmed);
        if (!id) return std::unexpected(id.error());
        info.id = *id;
      }
    } else if (name == "Version" || name == "RequiredSystemVersion" ||
               name == "RequiredDownloadSystemVersion") {
      auto value = decimal_u32_element(child);
      if (!value) return std::unexpected(value.error());
      auto& field = name == "Version"                 ? info.version
                    : name == "RequiredSystemVersion" ? info.required_system_version
                                                      : info.required_download_system_version;
      field = *value;
    } else if (name == "Content") {
      auto entry = read_content(child);
      if (!entry) return std::unexpected(entry.error());
      if (!entry->id.empty() || !entry->type.empty()) info.contents.push_back(std::move(*entry));
    }
  }
  return info;
}

}  // namespace nx::package
