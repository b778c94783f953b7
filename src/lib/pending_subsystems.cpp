#include "lib/pending_subsystems.hpp"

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
