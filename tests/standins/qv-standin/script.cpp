#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fstream>

#include "standin.hpp"

namespace standin {

namespace {

volatile sig_atomic_t term_exit_status = 0;

void exit_on_term(int) {
  ::_exit(term_exit_status);
}

std::string decode_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    unsigned value = 0;
    std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    out += static_cast<char>(value);
  }
  return out;
}

// The benchmark's output: every fifth line is a structured one, the others are plain lines whose
// lengths run through 40 to 200 bytes. Written in large blocks, so the writer is never the limit.
void flood(long long count) {
  static const std::string filler(256, 'x');
  std::string block;
  block.reserve(1 << 20);
  for (long long i = 0; i < count; ++i) {
    if (i % 5 == 4) {
      block += "QV> {\"t\":\"perf\",\"fps\":59.9,\"frametime_ms\":16.7,\"speed\":100,\"n\":";
      block += std::to_string(i);
      block += "}\n";
    } else {
      const std::size_t length = 40 + static_cast<std::size_t>((i * 37) % 161);
      std::string head = "line " + std::to_string(i) + " ";
      block += head;
      block.append(filler, 0, length - std::min(length, head.size()));
      block += '\n';
    }
    if (block.size() >= (1 << 20) - 512) {
      write_all(1, block);
      block.clear();
    }
  }
  write_all(1, block);
}

void grandchild(long ms, const std::string& text) {
  const pid_t pid = ::fork();
  if (pid != 0) return;  // the parent goes on; a failed fork simply has no grandchild
  sleep_ms(ms);
  if (!text.empty()) write_all(1, text + "\n");
  ::_exit(0);
}

}  // namespace

std::optional<std::string> env(const char* name) {
  const char* value = ::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void sleep_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

long long to_number(std::string_view text, long long fallback) {
  long long value = fallback;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::filesystem::path Context::resolve(std::string_view path) const {
  std::filesystem::path p(path);
  return p.is_absolute() ? p : folder / p;
}

int Context::run_script(const std::function<bool(const Verb&)>& role_verb) {
  for (const Verb& v : script) {
    if (role_verb && role_verb(v)) continue;
    if (v.name == "out") {
      write_all(1, v.rest + "\n");
    } else if (v.name == "err") {
      write_all(2, v.rest + "\n");
    } else if (v.name == "rawout") {
      write_all(1, decode_hex(v.rest));
    } else if (v.name == "rawerr") {
      write_all(2, decode_hex(v.rest));
    } else if (v.name == "sleep") {
      sleep_ms(static_cast<long>(to_number(v.rest)));
    } else if (v.name == "exit") {
      return static_cast<int>(to_number(v.rest));
    } else if (v.name == "on-term") {
      struct sigaction sa = {};
      sigemptyset(&sa.sa_mask);
      if (v.rest == "ignore") {
        sa.sa_handler = SIG_IGN;
      } else {
        term_exit_status = static_cast<int>(to_number(v.rest.substr(v.rest.find(' ') + 1)));
        sa.sa_handler = exit_on_term;
      }
      ::sigaction(SIGTERM, &sa, nullptr);
    } else if (v.name == "selfkill") {
      ::kill(::getpid(), static_cast<int>(to_number(v.rest, SIGKILL)));
      sleep_ms(10000);  // a blocked or ignored signal must not look like a normal end
      return 99;
    } else if (v.name == "grandchild") {
      const std::size_t space = v.rest.find(' ');
      grandchild(static_cast<long>(to_number(v.rest.substr(0, space))),
                 space == std::string::npos ? std::string() : v.rest.substr(space + 1));
    } else if (v.name == "wait-file") {
      struct stat info;
      while (::stat(resolve(v.rest).c_str(), &info) != 0)
        sleep_ms(10);
    } else if (v.name == "touch") {
      std::ofstream(resolve(v.rest), std::ios::app);
    } else if (v.name == "flood") {
      flood(to_number(v.rest));
    } else {
      write_all(2, "qv-standin: unknown verb " + v.name + "\n");
      return 97;
    }
  }
  return 0;
}

}  // namespace standin
