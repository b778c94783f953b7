#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The user's persistent choices. Plain values with their defaults; a copy is a deep copy. Field
// names are the JSON keys.
namespace settings {

// The lobby web service's address built into the launcher ("https://" and a host name, no path,
// no trailing slash). Any thread.
std::string default_lobby_url();

// The engine kind; JSON texts "native", "compat" and "online".
enum class Engine { Native, Compat, Online };

// The JSON text of `engine`. Any thread.
std::string_view engine_text(Engine engine);

struct Paths {
  std::string gameFolder;
  std::string base;
  std::string update;
  std::vector<std::string> dlc;
  std::string prodKeys;
  std::string titleKeys;
  std::string firmware;

  friend bool operator==(const Paths&, const Paths&) = default;
};

struct Display {
  bool fullscreen = true;
  std::string vsync = "fifo";
  std::string aspect = "16:9";
  std::uint32_t outputHeight = 1440;

  friend bool operator==(const Display&, const Display&) = default;
};

struct Image {
  std::uint32_t compatScale = 5;
  std::uint32_t renderScale = 100;
  std::string upscaler = "fsr1";
  std::uint32_t sharpness = 60;
  std::string antiAliasing = "smaa";
  std::string anisotropy = "16x";
  bool hdr = false;
  std::uint32_t hdrPaperWhite = 203;
  std::uint32_t hdrPeak = 1000;

  friend bool operator==(const Image&, const Image&) = default;
};

struct Smoothness {
  std::string frameGen = "off";
  std::uint32_t multiplier = 2;
  std::uint32_t flowScale = 0;
  std::string hud = "compact";
  bool speedLimit = true;

  friend bool operator==(const Smoothness&, const Smoothness&) = default;
};

struct Advanced {
  std::string gpuAccuracy = "high";
  bool asyncShaders = false;
  bool diskShaderCache = true;
  std::string astcDecode = "gpu";
  std::string vramMode = "aggressive";
  std::string cpuAccuracy = "auto";

  friend bool operator==(const Advanced&, const Advanced&) = default;
};

struct Audio {
  std::uint32_t volume = 80;
  bool muteInBackground = true;
  std::string output = "auto";

  friend bool operator==(const Audio&, const Audio&) = default;
};

struct Controls {
  bool rumble = true;
  bool motion = true;
  std::uint32_t players = 1;
  bool split60 = false;

  friend bool operator==(const Controls&, const Controls&) = default;
};

struct Online {
  std::string nickname;
  std::string lobbyUrl = default_lobby_url();
  std::uint16_t hostPort = 24872;
  std::uint32_t maxPlayers = 8;
  std::string password;
  std::string roomName = "Quorvan room";
  bool upnp = true;

  friend bool operator==(const Online&, const Online&) = default;
};

struct SystemPrefs {
  std::string language = "auto";
  std::string region = "eur";

  friend bool operator==(const SystemPrefs&, const SystemPrefs&) = default;
};

struct NativePrefs {
  bool dlss = false;

  friend bool operator==(const NativePrefs&, const NativePrefs&) = default;
};

struct UiPrefs {
  std::string language = "auto";

  friend bool operator==(const UiPrefs&, const UiPrefs&) = default;
};

struct Settings {
  std::uint32_t version = 0;
  bool setupDone = false;
  Engine engine = Engine::Compat;
  std::string preset;
  Paths paths;
  Display display;
  Image image;
  Smoothness smoothness;
  Advanced advanced;
  Audio audio;
  Controls controls;
  Online online;
  SystemPrefs system;
  NativePrefs native;
  UiPrefs ui;

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The default record: version 0, setup not done, engine "compat", empty preset, every section
// at its defaults. Any thread.
Settings default_settings();

// A deep copy of `s`. Any thread.
Settings clone_settings(const Settings& s);

}  // namespace settings
