#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace components {

// How long a download waits before it gives up or looks at the cancel flag again.
struct DownloadTimings {
  // No byte received for this long ends the download; counted from the start of the connection,
  // so a server that never answers is covered too. The stall message names these seconds.
  std::chrono::seconds stall{45};
  // The longest time between two looks at the cancel flag while nothing arrives.
  std::chrono::milliseconds cancel_poll{200};
};

// Settings of the HTTP client that only tests change: the launcher itself uses the system's roots
// and the proxy variables of the environment, as libcurl does by default.
struct HttpOptions {
  // A CA file trusted for this client (libcurl's CAINFO), e.g. a test CA made at test time.
  std::optional<std::filesystem::path> extra_ca_file;
  // Hosts reached without a proxy (libcurl's NOPROXY), so loopback tests ignore a CI proxy.
  std::optional<std::string> noproxy;
};

struct DownloadOptions {
  HttpOptions http;
  DownloadTimings timings;
};

}  // namespace components
