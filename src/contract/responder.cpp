#include "contract/responder.hpp"

#include <utility>

namespace contract {

namespace {

// The text a page sees when a command's code lost its responder without answering; it points at
// a fault of the launcher, not of the request.
constexpr const char* kNoAnswer = "internal error: the command ended without an answer";

}  // namespace

Responder::Responder(Sink sink) : sink_(std::move(sink)) {}

Responder::Responder(Responder&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The answer owed by the replaced responder is still owed: give it before taking over.
    if (sink_) answer({false, kNoAnswer});
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (sink_) answer({false, kNoAnswer});
}

void Responder::resolve(std::string json) {
  answer({true, std::move(json)});
}

void Responder::reject(std::string message) {
  answer({false, std::move(message)});
}

void Responder::answer(CommandResult result) {
  // Taking the sink out first makes every later answer a no-op.
  Sink sink = std::exchange(sink_, nullptr);
  if (sink) sink(std::move(result));
}

}  // namespace contract
