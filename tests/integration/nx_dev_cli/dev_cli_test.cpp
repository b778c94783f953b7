// Drives `qv-dev inspect`, `qv-dev keys` and `qv-dev firmware` over the generated fixtures: the
// JSON they print, or the error text on standard error with exit status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "pkggen.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the fixture generator once per test program.
const fs::path& fixtures() {
  return testing_support::pkggen_fixtures();
}

using testing_support::read_file;

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

CliRun qv_dev(const std::string& subcommand, const fs::path& arg) {
  fs::path out = fixtures() / "stdout.txt", err = fixtures() / "stderr.txt";
  std::string command = std::string(QV_BIN_DIR) + "/qv-dev " + subcommand + " '" + arg.string() +
                        "' >'" + out.string() + "' 2>'" + err.string() + "'";
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

struct Case {
  const char* subcommand;
  const char* fixture;
  const char* want;  // the whole line printed on stdout (status 0) or stderr (status 1)
  int status;
};

TEST(QvDev, PrintsTheLibrarysResultOrItsErrorText) {
  const Case cases[] = {
      {"inspect", "packages/ticket-10004-rights-0200.nsp",
       R"({"title_id":null,"base_title_id":null,"path":"PATH","ncz_entries":[],"entries":[{"name":"t.tik","size":1008}],"type":null,"display_version":null,"required_system_version":null,"required_download_system_version":null,"version":0,"is_nsz":false,"has_ticket":true,"kind":3})",
       0},
      {"inspect", "packages/cnmt-update-401.nsp",
       R"({"title_id":"0100152000022800","base_title_id":"0100152000022000","path":"PATH","ncz_entries":[],"entries":[{"name":"0123456789abcdef0123456789abcdef.nca","size":64},{"name":"fedcba9876543210fedcba9876543210.cnmt.xml","size":506}],"type":"Patch","display_version":"4.0.1","required_system_version":0,"required_download_system_version":0,"version":1507328,"is_nsz":false,"has_ticket":false,"kind":1})",
       0},
      {"inspect", "packages/cnmt-4mib-plus-1.nsp",
       "cnmt.xml entry is implausibly large (4194305 bytes)", 1},
      {"inspect", "packages/cnmt-id-0X.nsp", "invalid hex u64 '0X0100152000022000'", 1},
      {"keys", "keys/complete/prod.keys",
       R"({"missing_required":[],"key_count":17,"max_key_generation":16,"has_header_key":true})",
       0},
      {"keys", "keys/crlf-bom/prod.keys",
       R"({"missing_required":[],"key_count":17,"max_key_generation":16,"has_header_key":true})",
       0},
      {"keys", "keys/commented/prod.keys",
       R"({"missing_required":[],"key_count":17,"max_key_generation":16,"has_header_key":true})",
       0},
      {"keys", "keys/odd-space/prod.keys",
       R"({"missing_required":[],"key_count":17,"max_key_generation":16,"has_header_key":true})",
       0},
      {"keys", "keys/bom-line-2/prod.keys",
       R"({"missing_required":["header_key","aes_kek_generation_source","aes_key_generation_source","key_area_key_application_00","titlekek_00"],"key_count":2,"max_key_generation":0,"has_header_key":false})",
       0},
      {"keys", "keys/missing-sep/prod.keys",
       "key file parse error at line 18: missing '=' separator", 1},
      {"keys", "keys/empty-name/prod.keys", "key file parse error at line 2: empty key name", 1},
      {"keys", "keys/odd-value/prod.keys",
       "key file parse error at line 18: key value must be non-empty hex with an even number of "
       "digits",
       1},
      {"keys", "keys/bad-hex/prod.keys",
       "key file parse error at line 1: key value is not valid hex", 1},
      {"firmware", "firmware/Firmware 17.0.1",
       R"({"version_hint":"17.0.1","nca_count":2,"meta_count":1,"looks_valid":true})", 0},
      {"firmware", "firmware/Firmware 17.0.1.zip",
       R"({"version_hint":"17.0.1","nca_count":2,"meta_count":1,"looks_valid":true})", 0},
      {"firmware", "firmware/deflated 16.0.3.zip",
       R"({"version_hint":"16.0.3","nca_count":2,"meta_count":1,"looks_valid":true})", 0},
      {"firmware", "firmware/cp437.zip",
       R"({"version_hint":null,"nca_count":2,"meta_count":1,"looks_valid":true})", 0},
      {"firmware", "firmware/encrypted.zip", "zip error: No password provided", 1},
      {"firmware", "firmware/corrupt-local-header.zip", "zip error: Zip archive inconsistent", 1},
      {"firmware", "firmware/not-a-zip.zip", "zip error: Not a zip archive", 1},
      {"firmware", "firmware/missing.zip", "i/o error: No such file or directory (os error 2)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subcommand) + " " + c.fixture);
    fs::path path = fixtures() / c.fixture;
    CliRun run = qv_dev(c.subcommand, path);
    std::string want = c.want;
    if (auto at = want.find("PATH"); at != std::string::npos) want.replace(at, 4, path.string());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(c.status == 0 ? run.out : run.err, want + "\n");
    EXPECT_EQ(c.status == 0 ? run.err : run.out, "");
  }
}

}  // namespace
