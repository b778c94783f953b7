#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Two network namespaces that a test makes and deletes: "lan" (10.231.0.2/24, the launcher's
// side) and "gw" (10.231.0.1/24, the router's side), joined by a veth pair and linked to nothing
// else. With `only_loopback`, "lan" has no veth at all. The names carry the process id, so runs
// side by side never meet. Needs root (CAP_NET_ADMIN); `error` says why it could not be made.
class NetnsLab {
 public:
  enum class Shape { Routed, NoDefaultRoute, OnlyLoopback };

  explicit NetnsLab(Shape shape = Shape::Routed) {
    const std::string id = std::to_string(::getpid());
    lan_ = "qvlan" + id;
    gw_ = "qvgw" + id;
    std::vector<std::string> steps = {
        "ip netns add " + lan_,
        "ip netns add " + gw_,
        "ip -n " + lan_ + " link set lo up",
        "ip -n " + gw_ + " link set lo up",
    };
    if (shape != Shape::OnlyLoopback) {
      steps.insert(steps.end(),
                   {
                       "ip -n " + gw_ + " link add veth0 type veth peer name veth0 netns " + lan_,
                       "ip -n " + gw_ + " addr add 10.231.0.1/24 dev veth0",
                       "ip -n " + lan_ + " addr add 10.231.0.2/24 dev veth0",
                       "ip -n " + gw_ + " link set veth0 up",
                       "ip -n " + lan_ + " link set veth0 up",
                   });
      if (shape == Shape::Routed) {
        steps.push_back("ip -n " + lan_ + " route add default via 10.231.0.1");
      }
    }
    for (const std::string& step : steps) {
      if (std::system((step + " 2>/dev/null").c_str()) != 0) {
        error_ = "cannot make the test's network namespaces (needs root): `" + step + "` failed";
        return;
      }
    }
  }

  ~NetnsLab() {
    leave();
    std::system(("ip netns del " + lan_ + " 2>/dev/null").c_str());
    std::system(("ip netns del " + gw_ + " 2>/dev/null").c_str());
  }
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;

  // Gives "gw" an outside interface wan0 (10.77.0.2/24, a veth whose peer stays in "gw" too), for
  // a router daemon that needs one. True when it stands.
  bool add_wan() {
    for (const std::string& step :
         {"ip -n " + gw_ + " link add wan0 type veth peer name wan1",
          "ip -n " + gw_ + " addr add 10.77.0.2/24 dev wan0", "ip -n " + gw_ + " link set wan0 up",
          "ip -n " + gw_ + " link set wan1 up"}) {
      if (std::system((step + " 2>/dev/null").c_str()) != 0) return false;
    }
    return true;
  }

  // Empty when the namespaces stand.
  const std::string& error() const { return error_; }
  const std::string& lan() const { return lan_; }
  const std::string& gw() const { return gw_; }

  // Moves the calling thread into "lan"; threads it starts afterwards are there too. True when
  // the thread is there.
  bool enter_lan() {
    if (!error_.empty()) return false;
    if (home_ < 0) home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    int fd = ::open(("/run/netns/" + lan_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok && in_lan();
  }

  // True when the calling thread is in "lan".
  bool in_lan() const {
    struct stat mine {
    }, theirs{};
    return ::stat("/proc/thread-self/ns/net", &mine) == 0 &&
           ::stat(("/run/netns/" + lan_).c_str(), &theirs) == 0 && mine.st_ino == theirs.st_ino &&
           mine.st_dev == theirs.st_dev;
  }

  // Back to the namespace the thread came from.
  void leave() {
    if (home_ < 0) return;
    ::setns(home_, CLONE_NEWNET);
    ::close(home_);
    home_ = -1;
  }

  // Waits up to `limit` until a UPnP gateway answers an SSDP search sent from the calling thread,
  // which must be in "lan". A router daemon reports itself started (its pid file, a ready file)
  // before it answers, and a search sent in between finds nothing. True once one answered.
  bool wait_for_router(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    if (!in_lan()) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    constexpr std::string_view search =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
        "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
        "MAN: \"ssdp:discover\"\r\nMX: 1\r\n\r\n";
    const auto end = std::chrono::steady_clock::now() + limit;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < end) {
      ::sendto(fd, search.data(), search.size(), 0, reinterpret_cast<const sockaddr*>(&group),
               sizeof group);
      // Answers until the next search is due; anything but a gateway's answer is ignored.
      const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (!answered && std::chrono::steady_clock::now() < next) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        char buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        answered =
            n > 0 && std::string_view(buf, static_cast<std::size_t>(n)).starts_with("HTTP/1.1 200");
      }
    }
    ::close(fd);
    return answered;
  }

  // `argv` prefixed so that it runs inside "gw".
  std::vector<std::string> in_gw(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"ip", "netns", "exec", gw_});
    return argv;
  }

 private:
  std::string lan_;
  std::string gw_;
  std::string error_;
  int home_ = -1;
};

}  // namespace testing_support
