#include "lib/detail/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

#include "json/parser.hpp"
#include "lib/detail/answer_gate.hpp"
#include "lib/detail/task_runtime.hpp"
#include "lib/lib.hpp"

namespace lib {

namespace {

// Opens the gate when the answer has been given, whichever way the body ended.
struct OpenAtEnd {
  std::shared_ptr<AnswerGate> gate;
  ~OpenAtEnd() { gate->open(); }
};

// Runs the body and gives its one answer; an exception out of the body becomes an error answer,
// so the page never waits for an answer that cannot come. The body sees the window through its
// gate, and threads it starts are held at the gate, until the answer has been queued: none of
// the events of its work can come before the answer. The body is known as running for its row,
// so only a BlockingPool row's body can wait on the pool (pool_wait_refusal).
void run_body(const CommandSpec& command, contract::AppHandle& app, const json::Value& args,
              contract::Responder& responder) {
  const OpenAtEnd after_answer{std::make_shared<AnswerGate>(app)};
  Answer answer;
  try {
    const AnswerGateScope scope(after_answer.gate);
    const CommandBodyScope body(command);
    answer = command.handler(Request{after_answer.gate->app(), command.name,
                                     CommandArgs(command.name, command.json_args, args)});
  } catch (...) {
    answer = std::unexpected(describe_abnormal_end(std::current_exception(), "command"));
  }
  if (answer) {
    responder.resolve(std::move(*answer));
  } else {
    responder.reject(std::move(answer.error()));
  }
}

}  // namespace

void dispatch(const CommandSpec& command, contract::AppHandle& app, json::Value args,
              contract::Responder responder) {
  if (command.runs == RunsOn::MainThread) {
    run_body(command, app, args, responder);
    return;
  }
  runtime().spawn(
      [command, &app, args = std::move(args), responder = std::move(responder)]() mutable {
        run_body(command, app, args, responder);
      });
}

std::string unknown_command_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

void invoke_handler(contract::AppHandle& app, std::string_view command, std::string_view args_json,
                    contract::Responder responder) {
  const CommandSpec* entry = find_command(command);
  if (entry == nullptr) {
    responder.reject(unknown_command_text(command));
    return;
  }
  json::Value args = json::Value::object({});
  if (args_json.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    auto parsed = json::parse(args_json);
    if (!parsed) {
      responder.reject("invalid args for command `" + std::string(entry->name) +
                       "`: " + parsed.error().text());
      return;
    }
    args = std::move(*parsed);
  }
  dispatch(*entry, app, std::move(args), std::move(responder));
}

}  // namespace lib
