#pragma once

// The stand-in program's shared parts: how it learns its name and folder, the JSON record of each
// run, and the script verbs every role understands.
//
// Each run:
//   1. reads `<folder>/<name>.script` (missing = empty), one verb per line;
//   2. lets its role check what it was given and add fields to the record;
//   3. appends the record as one line of JSON to `<folder>/<name>.record` (one write, O_APPEND);
//   4. runs the script's verbs in order (role verbs first, then the shared ones); at the end of
//      the script it exits with 0, or with what the role answers.
//
// Shared verbs (arguments after one space; <text> is the rest of the line):
//   out <text>             write <text> and a line feed to standard output
//   err <text>             the same on standard error
//   rawout <hex>           write the decoded bytes to standard output, nothing added
//   rawerr <hex>           the same on standard error
//   sleep <ms>             sleep
//   exit <n>               exit with status n at once
//   on-term exit <n>       from now on, SIGTERM makes it exit with status n
//   on-term ignore         from now on, SIGTERM is ignored
//   selfkill <sig>         send itself signal <sig> (default disposition)
//   grandchild <ms> [<text>]  fork a child that keeps standard output and error open for <ms>,
//                          then writes <text> and a line feed to standard output (when given)
//   wait-file <path>       wait until <path> exists (relative to the folder of the program)
//   touch <path>           create an empty file (relative to the folder of the program)
//   flood <n>              write n lines as fast as it can: a mix of plain lines of 40 to 200
//                          bytes and "QV> " JSON lines (the output benchmark)
//
// The record always holds: "name", "argv", "cwd", "env" (every variable whose name starts with
// QUORVAN_, LUMENFORGE_, XDG_, SUYU_ or QV_), "stdinNull" (fd 0 is the null device),
// "stdoutPipe", "fds" (open descriptors, ascending), "pid", "pgid", "startedNs" (wall clock, ns
// since the epoch: records of earlier test runs in a shared folder can be told apart),
// "sigBlocked" and "sigIgnored" (the hex masks of /proc/self/status).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A JSON object written field by field. Strings are escaped as JSON needs; bytes at or above 0x80
// pass through unchanged.
class Record {
 public:
  void text(std::string_view key, std::string_view value);
  void null(std::string_view key);
  void boolean(std::string_view key, bool value);
  void number(std::string_view key, long long value);
  void texts(std::string_view key, const std::vector<std::string>& values);
  void numbers(std::string_view key, const std::vector<long long>& values);
  // The file's bytes as text, or null when it cannot be read.
  void file_text(std::string_view key, const std::filesystem::path& path);
  // The file's bytes in lower-case hex, or null when it cannot be read.
  void file_hex(std::string_view key, const std::filesystem::path& path);
  // A nested object, given as its JSON text.
  void raw(std::string_view key, std::string_view json);

  std::string json() const { return "{" + body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_;
};

// One script line split into its verb and the rest.
struct Verb {
  std::string name;
  std::string rest;
};

// What a run knows about itself.
struct Context {
  std::string name;               // basename of argv[0]
  std::filesystem::path folder;   // the folder the program was started from
  std::vector<std::string> args;  // argv[1..]
  std::vector<std::string> argv;  // all of argv
  std::vector<Verb> script;
  Record record;

  // Appends the record to <folder>/<name>.record.
  void write_record();

  // Runs the script. `role_verb` sees each verb first and answers true when it handled it.
  // Answers the exit status (0 at the end of the script).
  int run_script(const std::function<bool(const Verb&)>& role_verb = {});

  // <path> relative to the program's folder, absolute ones unchanged.
  std::filesystem::path resolve(std::string_view path) const;
};

// Environment variable or nothing.
std::optional<std::string> env(const char* name);

// Writes all bytes to `fd`.
void write_all(int fd, std::string_view bytes);

void sleep_ms(long ms);

// Number in decimal, or `fallback`.
long long to_number(std::string_view text, long long fallback = 0);

}  // namespace standin
