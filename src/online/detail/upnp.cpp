#include "online/detail/upnp.hpp"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <optional>
#include <system_error>

#include "base/ascii_text.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "process/thread_start.hpp"

namespace online {

// The router's parsed description. Shared between a Gateway and any action still running on its
// own thread after its caller stopped waiting.
struct GatewayDevice {
  UPNPUrls urls{};
  IGDdatas data{};
  std::string description_url;

  GatewayDevice() = default;
  GatewayDevice(const GatewayDevice&) = delete;
  GatewayDevice& operator=(const GatewayDevice&) = delete;
  ~GatewayDevice() { FreeUPNPUrls(&urls); }
};

namespace {

using Clock = std::chrono::steady_clock;

// Runs `job` on a thread of its own and waits at most `limit` for its result. A job that overruns
// is left to finish by itself; everything it uses is owned by the job, so nothing it touches goes
// away under it. The thread starts plainly (process::start_detached), never held at a command's
// gate: its caller, a command's body among others, waits for it.
template <class R>
std::optional<R> run_bounded(std::chrono::milliseconds limit, std::function<R()> job) {
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
  std::future<R> result = task->get_future();
  try {
    process::start_detached([task] { (*task)(); });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (result.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

std::string limit_text(std::chrono::milliseconds limit) {
  return "the router did not answer within " + std::to_string(limit.count()) + " ms";
}

// The UPnP client's description of an action's result code.
std::string action_error(int code) {
  const char* text = strupnperror(code);
  std::string e = text != nullptr ? text : "UPnP error";
  if (code > 0) e += " (" + std::to_string(code) + ")";
  return e;
}

// The LOCATION of an SSDP answer ("HTTP/1.1 200 OK" with a LOCATION header), or nothing.
std::optional<std::string> answer_location(std::string_view answer) {
  if (!answer.starts_with("HTTP/1.1 200") && !answer.starts_with("HTTP/1.0 200")) {
    return std::nullopt;
  }
  std::size_t pos = 0;
  while (pos < answer.size()) {
    std::size_t end = answer.find('\n', pos);
    if (end == std::string_view::npos) end = answer.size();
    std::string_view line = answer.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      if (base::text::ascii_lower(line.substr(0, colon)) == "location") {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
          value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
          value.remove_suffix(1);
        }
        if (!value.empty()) return std::string(value);
      }
    }
    pos = end + 1;
  }
  return std::nullopt;
}

constexpr std::string_view kSearch =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX: 2\r\n"
    "\r\n";

// Reads the description at `location`; nothing when it holds no connection service.
std::shared_ptr<const GatewayDevice> read_description(const std::string& location) {
  auto device = std::make_shared<GatewayDevice>();
  device->description_url = location;
  char lan[64] = {};
  if (UPNP_GetIGDFromUrl(location.c_str(), &device->urls, &device->data, lan, sizeof lan) != 1) {
    return nullptr;
  }
  if (device->urls.controlURL == nullptr || device->urls.controlURL[0] == '\0' ||
      device->data.first.servicetype[0] == '\0') {
    return nullptr;
  }
  return device;
}

}  // namespace

std::expected<Gateway, std::string> search_gateway(const UpnpTimings& timings) {
  const Clock::time_point deadline = Clock::now() + timings.search_limit;
  base::OwnedFd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return std::unexpected(base::os_error_text(errno));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    return std::unexpected(base::os_error_text(errno));
  }
  unsigned char ttl = 2;
  ::setsockopt(sock.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(1900);
  ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
  if (::sendto(sock.get(), kSearch.data(), kSearch.size(), 0,
               reinterpret_cast<const sockaddr*>(&group), sizeof group) < 0) {
    return std::unexpected(base::os_error_text(errno));
  }

  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto wait = std::min(left, timings.answer_wait);
    if (wait <= std::chrono::milliseconds::zero()) return std::unexpected(std::string("no answer"));
    pollfd p{sock.get(), POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(base::os_error_text(errno));
    if (ready == 0) return std::unexpected(std::string("no answer"));
    char buf[2048];
    ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
    if (n <= 0) continue;
    std::optional<std::string> location = answer_location(std::string_view(buf, std::size_t(n)));
    if (!location) continue;
    left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero()) break;
    auto device = run_bounded<std::shared_ptr<const GatewayDevice>>(
        left, [url = *location] { return read_description(url); });
    if (device && *device) return Gateway(std::move(*device), timings.action_limit);
  }
  return std::unexpected(std::string("no answer"));
}

std::expected<void, MappingFailure> Gateway::add_udp_mapping(std::uint16_t port,
                                                             const std::string& client,
                                                             const std::string& description) const {
  if (port == 0) return std::unexpected(MappingFailure{"Invalid port 0"});
  auto code = run_bounded<int>(action_limit_, [device = device_, port, client, description] {
    const std::string p = std::to_string(port);
    return UPNP_AddPortMapping(device->urls.controlURL, device->data.first.servicetype, p.c_str(),
                               p.c_str(), client.c_str(), description.c_str(), "UDP", nullptr, "0");
  });
  if (!code) return std::unexpected(MappingFailure{limit_text(action_limit_), true});
  if (*code != UPNPCOMMAND_SUCCESS) {
    // The UPnP client's own time-out also ends an action without the router's answer.
    return std::unexpected(MappingFailure{action_error(*code), *code == UPNPCOMMAND_HTTP_ERROR});
  }
  return {};
}

std::expected<std::string, std::string> Gateway::external_address() const {
  using Answer = std::pair<int, std::string>;
  auto answer = run_bounded<Answer>(action_limit_, [device = device_] {
    char address[64] = {};
    int code =
        UPNP_GetExternalIPAddress(device->urls.controlURL, device->data.first.servicetype, address);
    return Answer{code, address};
  });
  if (!answer) return std::unexpected(limit_text(action_limit_));
  if (answer->first != UPNPCOMMAND_SUCCESS) return std::unexpected(action_error(answer->first));
  return answer->second;
}

std::expected<void, std::string> Gateway::delete_udp_mapping(std::uint16_t port) const {
  auto code = run_bounded<int>(action_limit_, [device = device_, port] {
    const std::string p = std::to_string(port);
    return UPNP_DeletePortMapping(device->urls.controlURL, device->data.first.servicetype,
                                  p.c_str(), "UDP", nullptr);
  });
  if (!code) return std::unexpected(limit_text(action_limit_));
  if (*code != UPNPCOMMAND_SUCCESS) return std::unexpected(action_error(*code));
  return {};
}

const std::string& Gateway::description_url() const {
  return device_->description_url;
}

}  // namespace online
