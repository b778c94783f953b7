#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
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
