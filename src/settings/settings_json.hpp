#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "json/value.hpp"
#include "settings/settings.hpp"

// The JSON forms of the settings record: how each record is read and written, the readers from
// a text and from an already parsed value, and the pretty and compact writers. Any thread.
namespace settings {

constexpr auto json_enum(json::Tag<Engine>) {
  return json::enum_texts<Engine>("Engine", json::EnumText{"native", Engine::Native},
                                  json::EnumText{"compat", Engine::Compat},
                                  json::EnumText{"online", Engine::Online});
}

constexpr auto json_record(json::Tag<Paths>) {
  return json::record<Paths>(
      "Paths", json::Missing::Default, json::Field{"gameFolder", &Paths::gameFolder},
      json::Field{"base", &Paths::base}, json::Field{"update", &Paths::update},
      json::Field{"dlc", &Paths::dlc}, json::Field{"prodKeys", &Paths::prodKeys},
      json::Field{"titleKeys", &Paths::titleKeys}, json::Field{"firmware", &Paths::firmware});
}

constexpr auto json_record(json::Tag<Display>) {
  return json::record<Display>(
      "Display", json::Missing::Default, json::Field{"fullscreen", &Display::fullscreen},
      json::Field{"vsync", &Display::vsync}, json::Field{"aspect", &Display::aspect},
      json::Field{"outputHeight", &Display::outputHeight});
}

constexpr auto json_record(json::Tag<Image>) {
  return json::record<Image>(
      "Image", json::Missing::Default, json::Field{"compatScale", &Image::compatScale},
      json::Field{"renderScale", &Image::renderScale}, json::Field{"upscaler", &Image::upscaler},
      json::Field{"sharpness", &Image::sharpness},
      json::Field{"antiAliasing", &Image::antiAliasing},
      json::Field{"anisotropy", &Image::anisotropy}, json::Field{"hdr", &Image::hdr},
      json::Field{"hdrPaperWhite", &Image::hdrPaperWhite}, json::Field{"hdrPeak", &Image::hdrPeak});
}

constexpr auto json_record(json::Tag<Smoothness>) {
  return json::record<Smoothness>(
      "Smoothness", json::Missing::Default, json::Field{"frameGen", &Smoothness::frameGen},
      json::Field{"multiplier", &Smoothness::multiplier},
      json::Field{"flowScale", &Smoothness::flowScale}, json::Field{"hud", &Smoothness::hud},
      json::Field{"speedLimit", &Smoothness::speedLimit});
}

constexpr auto json_record(json::Tag<Advanced>) {
  return json::record<Advanced>("Advanced", json::Missing::Default,
                                json::Field{"gpuAccuracy", &Advanced::gpuAccuracy},
                                json::Field{"asyncShaders", &Advanced::asyncShaders},
                                json::Field{"diskShaderCache", &Advanced::diskShaderCache},
                                json::Field{"astcDecode", &Advanced::astcDecode},
                                json::Field{"vramMode", &Advanced::vramMode},
                                json::Field{"cpuAccuracy", &Advanced::cpuAccuracy});
}

constexpr auto json_record(json::Tag<Audio>) {
  return json::record<Audio>("Audio", json::Missing::Default, json::Field{"volume", &Audio::volume},
                             json::Field{"muteInBackground", &Audio::muteInBackground},
                             json::Field{"output", &Audio::output});
}

constexpr auto json_record(json::Tag<Controls>) {
  return json::record<Controls>(
      "Controls", json::Missing::Default, json::Field{"rumble", &Controls::rumble},
      json::Field{"motion", &Controls::motion}, json::Field{"players", &Controls::players},
      json::Field{"split60", &Controls::split60});
}

constexpr auto json_record(json::Tag<Online>) {
  return json::record<Online>(
      "Online", json::Missing::Default, json::Field{"nickname", &Online::nickname},
      json::Field{"lobbyUrl", &Online::lobbyUrl}, json::Field{"hostPort", &Online::hostPort},
      json::Field{"maxPlayers", &Online::maxPlayers}, json::Field{"password", &Online::password},
      json::Field{"roomName", &Online::roomName}, json::Field{"upnp", &Online::upnp});
}

constexpr auto json_record(json::Tag<SystemPrefs>) {
  return json::record<SystemPrefs>("SystemPrefs", json::Missing::Default,
                                   json::Field{"language", &SystemPrefs::language},
                                   json::Field{"region", &SystemPrefs::region});
}

constexpr auto json_record(json::Tag<NativePrefs>) {
  return json::record<NativePrefs>("NativePrefs", json::Missing::Default,
                                   json::Field{"dlss", &NativePrefs::dlss});
}

constexpr auto json_record(json::Tag<UiPrefs>) {
  return json::record<UiPrefs>("UiPrefs", json::Missing::Default,
                               json::Field{"language", &UiPrefs::language});
}

constexpr auto json_record(json::Tag<Settings>) {
  return json::record<Settings>(
      "Settings", json::Missing::Default, json::Field{"version", &Settings::version},
      json::Field{"setupDone", &Settings::setupDone}, json::Field{"engine", &Settings::engine},
      json::Field{"preset", &Settings::preset}, json::Field{"paths", &Settings::paths},
      json::Field{"display", &Settings::display}, json::Field{"image", &Settings::image},
      json::Field{"smoothness", &Settings::smoothness},
      json::Field{"advanced", &Settings::advanced}, json::Field{"audio", &Settings::audio},
      json::Field{"controls", &Settings::controls}, json::Field{"online", &Settings::online},
      json::Field{"system", &Settings::system}, json::Field{"native", &Settings::native},
      json::Field{"ui", &Settings::ui});
}

// Reads one record from the start of `text` (white space before it skipped); what follows it is
// not looked at. The error text ends with " at line L column C".
[[nodiscard]] std::expected<Settings, std::string> parse_settings(std::string_view text);

// Like parse_settings, but only white space (space, tab, line feed, carriage return) may follow
// the record; anything else fails with "trailing characters" and its position.
[[nodiscard]] std::expected<Settings, std::string> parse_settings_document(std::string_view text);

// Reads a record from an already parsed value (the `settings` argument of save_settings, got
// from json::parse). The error text carries no position.
[[nodiscard]] std::expected<Settings, std::string> from_value(const json::Value& value);

// Reads an engine kind from an already parsed value (the `engine` argument of prepare and
// launch): one of "native", "compat", "online", exactly. The error text carries no position.
[[nodiscard]] std::expected<Engine, std::string> engine_from_value(const json::Value& value);

// The settings file's text: two-space indentation, every field in order, no final line feed.
std::string to_pretty_json(const Settings& s);

// The get_settings reply: the same members with no white space.
std::string to_compact_json(const Settings& s);

}  // namespace settings
