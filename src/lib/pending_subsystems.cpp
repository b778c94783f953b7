#include "lib/pending_subsystems.hpp"

namespace lib {

std::string not_available_text(std::string_view what) {
  return std::string(what) + " is not available in this build yet";
}

}  // namespace lib

namespace prepare {

std::expected<void, std::string> run(lib::AppHandle& /*app*/, const paths::DataLayout& /*layout*/,
                                     const settings::Settings& /*settings*/,
                                     const std::shared_ptr<std::atomic<bool>>& /*cancel*/) {
  return std::unexpected(lib::not_available_text("The preparation"));
}

}  // namespace prepare

namespace components {

std::expected<void, std::string> install(lib::AppHandle& /*app*/,
                                         const paths::DataLayout& /*layout*/,
                                         std::string_view /*name*/,
                                         const std::shared_ptr<std::atomic<bool>>& /*cancel*/) {
  return std::unexpected(lib::not_available_text("Installing components"));
}

std::expected<std::string, std::string> status(const paths::DataLayout& /*layout*/) {
  return std::unexpected(lib::not_available_text("The components' status"));
}

}  // namespace components
