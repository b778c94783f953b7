// qv-embed: turns the page's files into C++ source at build time, so the launcher carries its
// page inside the binary.
//
//   qv-embed page <out.cpp> <namespace> <folder>
//     Every regular file under <folder> (names starting with "." skipped) becomes one entry of
//     `<namespace>::embedded_ui_files`, keyed by its absolute path under the page's origin
//     ("/index.html", "/assets/app.js"), stored brotli-compressed together with its expanded
//     size. The SHA-256 hash sources of the ".js" files go to
//     `<namespace>::embedded_script_hashes`.
//
//   qv-embed text <out.cpp> <namespace> <name> <file>
//     The file's bytes, uncompressed, as `extern const std::string_view <namespace>::<name>`.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PageFile {
  std::string key;
  std::string bytes;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<std::string> brotli_compress(const std::string& input) {
  std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
  size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), reinterpret_cast<const uint8_t*>(input.data()),
                             &out_size, reinterpret_cast<uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(out_size);
  return out;
}

// The hash source that a content security policy uses to allow a script: 'sha256-<base64>'.
std::string sha256_source(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

// A C++ string literal holding exactly `text` (every byte outside plain ASCII escaped in octal,
// so no escape can run into the next character).
std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out += escaped;
    }
  }
  return out + "\"";
}

void write_byte_array(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "constexpr unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n   ";
    out << ' ' << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

bool write_if_changed(const fs::path& path, const std::string& text) {
  if (auto old = read_file(path); old && *old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

int embed_page(const fs::path& out_path, const std::string& ns, const fs::path& folder) {
  std::vector<PageFile> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) {
    std::fprintf(stderr, "qv-embed: cannot read %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (path.filename().string().starts_with(".")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    auto bytes = read_file(path);
    if (!bytes) {
      std::fprintf(stderr, "qv-embed: cannot read %s\n", path.c_str());
      return 1;
    }
    files.push_back({"/" + path.lexically_relative(folder).generic_string(), std::move(*bytes)});
  }
  if (ec) {
    std::fprintf(stderr, "qv-embed: cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end(),
            [](const PageFile& a, const PageFile& b) { return a.key < b.key; });
  if (std::none_of(files.begin(), files.end(),
                   [](const PageFile& f) { return f.key == "/index.html"; })) {
    std::fprintf(stderr, "qv-embed: %s holds no index.html\n", folder.c_str());
    return 1;
  }

  std::ostringstream out;
  out << "// Generated by qv-embed from the page folder; edit the page, not this file.\n"
      << "#include <array>\n#include <span>\n#include <string_view>\n\n"
      << "#include \"shell/embedded_file.hpp\"\n\n"
      << "namespace " << ns << " {\nnamespace {\n\n";
  std::vector<std::string> hashes;
  for (size_t i = 0; i < files.size(); ++i) {
    auto stored = brotli_compress(files[i].bytes);
    if (!stored) {
      std::fprintf(stderr, "qv-embed: cannot compress %s\n", files[i].key.c_str());
      return 1;
    }
    write_byte_array(out, "file_" + std::to_string(i), *stored);
    if (files[i].key.ends_with(".js")) hashes.push_back(sha256_source(files[i].bytes));
  }
  out << "\nconstexpr std::array<shell::EmbeddedFile, " << files.size() << "> files{{\n";
  for (size_t i = 0; i < files.size(); ++i) {
    out << "    {" << cpp_string_literal(files[i].key) << ", file_" << i << ", "
        << files[i].bytes.size() << "},\n";
  }
  out << "}};\n\nconstexpr std::array<std::string_view, " << hashes.size() << "> hashes{{\n";
  for (const auto& hash : hashes)
    out << "    " << cpp_string_literal(hash) << ",\n";
  out << "}};\n\n}  // namespace\n\n"
      << "extern const std::span<const shell::EmbeddedFile> embedded_ui_files;\n"
      << "const std::span<const shell::EmbeddedFile> embedded_ui_files{files};\n"
      << "extern const std::span<const std::string_view> embedded_script_hashes;\n"
      << "const std::span<const std::string_view> embedded_script_hashes{hashes};\n\n"
      << "}  // namespace " << ns << "\n";
  if (!write_if_changed(out_path, out.str())) {
    std::fprintf(stderr, "qv-embed: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

int embed_text(const fs::path& out_path, const std::string& ns, const std::string& name,
               const fs::path& file) {
  auto bytes = read_file(file);
  if (!bytes) {
    std::fprintf(stderr, "qv-embed: cannot read %s\n", file.c_str());
    return 1;
  }
  std::ostringstream out;
  out << "// Generated by qv-embed from " << file.filename().string()
      << "; edit that file, not this one.\n#include <string_view>\n\nnamespace " << ns
      << " {\nnamespace {\n\n";
  // One literal per source line keeps the generated file readable next to its source.
  out << "constexpr char bytes[] =";
  std::string_view rest = *bytes;
  if (rest.empty()) out << " \"\"";
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
    out << "\n    " << cpp_string_literal(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  out << ";\n\n}  // namespace\n\nextern const std::string_view " << name << ";\n"
      << "constexpr std::string_view " << name << "{bytes, " << bytes->size()
      << "};\n\n}  // namespace " << ns << "\n";
  if (!write_if_changed(out_path, out.str())) {
    std::fprintf(stderr, "qv-embed: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "page") return embed_page(args[1], args[2], args[3]);
  if (args.size() == 5 && args[0] == "text") return embed_text(args[1], args[2], args[3], args[4]);
  std::fputs(
      "usage: qv-embed page <out.cpp> <namespace> <folder>\n"
      "       qv-embed text <out.cpp> <namespace> <name> <file>\n",
      stderr);
  return 2;
}
