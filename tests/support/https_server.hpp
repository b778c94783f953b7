#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "pkggen.hpp"
#include "temp_dir.hpp"
#include "within.hpp"

namespace testing_support {

// A throw-away CA and a certificate for 127.0.0.1 and localhost signed by it, made once per test
// program with the openssl command and removed when the program ends.
struct TestCa {
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};

inline const TestCa& test_ca() {
  static TempDir dir;
  static const TestCa ca = [] {
    const std::string d = shell_quoted(dir.path().string());
    const std::string script =
        "set -e; cd " + d +
        "; openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2"
        " -subj '/CN=Quorvan Test CA' -addext 'basicConstraints=critical,CA:TRUE'"
        " -addext 'keyUsage=critical,keyCertSign,cRLSign' 2>/dev/null"
        "; openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
        " -subj '/CN=localhost' 2>/dev/null"
        "; printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
        "extendedKeyUsage=serverAuth\\n' > ext.cnf"
        "; openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 2 -extfile ext.cnf 2>/dev/null";
    const std::string command = "bash -c " + shell_quoted(script);
    EXPECT_EQ(std::system(command.c_str()), 0) << "cannot make the test CA";
    return TestCa{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  }();
  return ca;
}

// The scriptable HTTPS server of tests/support/https_server.py on 127.0.0.1 and a port the kernel
// picks, serving the files put into www(). Stopped by its pid when the object goes; it also ends
// by itself once this process is gone.
class HttpsServer {
 public:
  HttpsServer() {
    std::filesystem::create_directories(www());
    const TestCa& ca = test_ca();
    const std::filesystem::path ready = dir_ / "ready";
    const std::string command =
        std::string(QV_PYTHON) + " " +
        shell_quoted(std::string(QV_SOURCE_DIR) + "/tests/support/https_server.py") + " " +
        shell_quoted(www().string()) + " " + shell_quoted(ca.cert_file.string()) + " " +
        shell_quoted(ca.key_file.string()) + " " + shell_quoted(ready.string()) + " " +
        std::to_string(::getpid()) + " </dev/null >/dev/null 2>&1 &";
    EXPECT_EQ(std::system(command.c_str()), 0);
    wait_until([&] { return std::filesystem::exists(ready); }, std::chrono::seconds(60));
    std::ifstream in(ready);
    in >> port_ >> pid_;
    EXPECT_GT(port_, 0) << "the HTTPS test server did not start";
  }
  ~HttpsServer() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::filesystem::path www() const { return dir_ / "www"; }
  // "https://127.0.0.1:<port>" followed by `path`, which starts with "/".
  std::string url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  int port() const { return port_; }
  // The requests served so far, one line each: the path with its query and the User-Agent.
  std::string requests() const { return read_file(dir_ / "requests.log"); }
  int request_count() const {
    const std::string log = requests();
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace testing_support
