#include "shell/detail/csp.hpp"

#include <algorithm>
#include <vector>

namespace shell {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i]))
      ++i;
    const size_t start = i;
    while (i < text.size() && !is_blank(text[i]))
      ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

std::string html_csp(std::string_view configured, std::span<const std::string> hashes,
                     std::span<const std::string> document_hashes) {
  // Each directive is kept as its list of words: the name, then its sources.
  std::vector<std::vector<std::string>> directives;
  size_t start = 0;
  while (start <= configured.size()) {
    const size_t end = std::min(configured.find(';', start), configured.size());
    if (auto words = split_words(trim(configured.substr(start, end - start))); !words.empty()) {
      directives.push_back(std::move(words));
    }
    start = end + 1;
  }

  auto script = std::find_if(directives.begin(), directives.end(),
                             [](const auto& words) { return words.front() == "script-src"; });
  if (script == directives.end()) {
    directives.push_back({"script-src"});
    script = directives.end() - 1;
  }
  auto add = [&words = *script](const std::string& source) {
    if (std::find(words.begin() + 1, words.end(), source) == words.end()) words.push_back(source);
  };
  add("'self'");
  for (const auto& hash : hashes)
    add(hash);
  for (const auto& hash : document_hashes)
    add(hash);

  std::string header;
  for (const auto& words : directives) {
    if (!header.empty()) header += "; ";
    for (size_t i = 0; i < words.size(); ++i) {
      if (i > 0) header += ' ';
      header += words[i];
    }
  }
  return header;
}

}  // namespace shell
