#pragma once

#include <functional>
#include <memory>
#include <string>

namespace contract {

// The outcome of one command: the answer as compact JSON text, or the error's plain text.
struct CommandResult {
  bool ok = false;
  std::string text;  // JSON when ok, else the error message shown to the user.
};

// Answers one command request exactly once, from any thread. A responder that is destroyed
// without having answered answers an internal error, so the page never waits for ever.
class Responder {
 public:
  using Sink = std::function<void(CommandResult)>;

  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // Any thread. The second and later answers are ignored.
  void resolve(std::string json);
  void reject(std::string message);

 private:
  void answer(CommandResult result);
  Sink sink_;
};

}  // namespace contract
