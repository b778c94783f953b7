#include "lib/dispatcher.hpp"

#include <exception>
#include <utility>

#include "json/parser.hpp"
#include "lib/lib.hpp"
#include "lib/task_runtime.hpp"

namespace lib {

namespace {

// Runs the body and gives its one answer; an exception out of the body becomes an error answer,
// so the page never waits for an answer that cannot come.
void run_body(const CommandSpec& spec, AppHandle& app, const json::Value& args,
              Responder& responder) {
  try {
    Answer answer = spec.handler(Request{app, spec.name, args});
    if (answer) {
      responder.resolve(std::move(*answer));
    } else {
      responder.reject(std::move(answer.error()));
    }
  } catch (...) {
    responder.reject(describe_abnormal_end(std::current_exception(), "command"));
  }
}

}  // namespace

void dispatch(const CommandSpec& spec, AppHandle& app, json::Value args, Responder responder) {
  if (spec.runs == RunsOn::MainThread) {
    run_body(spec, app, args, responder);
    return;
  }
  runtime().spawn([spec, &app, args = std::move(args), responder = std::move(responder)]() mutable {
    run_body(spec, app, args, responder);
  });
}

std::string unknown_command_text(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

void invoke_handler(AppHandle& app, std::string_view command, std::string_view args_json,
                    Responder responder) {
  const CommandSpec* spec = find_command(command);
  if (spec == nullptr) {
    responder.reject(unknown_command_text(command));
    return;
  }
  json::Value args = json::Value::object({});
  if (args_json.find_first_not_of(" \t\r\n") != std::string_view::npos) {
    auto parsed = json::parse(args_json);
    if (!parsed) {
      responder.reject("invalid args for command `" + std::string(spec->name) +
                       "`: " + parsed.error().text());
      return;
    }
    args = std::move(*parsed);
  }
  dispatch(*spec, app, std::move(args), std::move(responder));
}

}  // namespace lib
