#include "components/download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "components/detail/sha256.hpp"
#include "support.hpp"
#include "within.hpp"

namespace components_test {
namespace {

using namespace std::chrono_literals;
using components::download_verified;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::atomic<bool> no_cancel{false};

TEST(Sha256Hex, KnownDigestsInLowercase) {
  components::Sha256 empty;
  EXPECT_EQ(components::sha256_hex(empty.finish()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  components::Sha256 abc;
  abc.update(std::span(reinterpret_cast<const std::uint8_t*>("ab"), 2));
  abc.update(std::span(reinterpret_cast<const std::uint8_t*>("c"), 1));
  EXPECT_EQ(components::sha256_hex(abc.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DownloadVerified, FetchesIntoDestThroughPartAndReportsCappedProgress) {
  TempDir dir;
  const std::string bytes = random_bytes(700'000, 1);
  const std::string sha = serve("fetch.bin", bytes);
  const fs::path dest = dir / "sub" / "dir" / "fetch.bin";
  ProgressLog log;

  auto r = download_verified(server().url("/f/fetch.bin"), dest, bytes.size(), sha, log.callback(),
                             no_cancel, test_options());

  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(dest), bytes);
  EXPECT_FALSE(fs::exists(dir / "sub" / "dir" / "fetch.bin.part"));
  ASSERT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls.back(), std::make_pair(std::uint64_t{700'000}, std::uint64_t{700'000}));
  for (std::size_t i = 1; i < log.calls.size(); ++i) {
    EXPECT_LE(log.calls[i - 1].first, log.calls[i].first);
    EXPECT_EQ(log.calls[i].second, 700'000u);
  }
  EXPECT_THAT(server().requests(), HasSubstr("/f/fetch.bin Quorvan/0.1.0\n"));
}

TEST(DownloadVerified, ReusesAVerifiedDestWithoutAnyRequestEvenWhenCancelled) {
  TempDir dir;
  const std::string bytes = random_bytes(3'000'000, 2);
  const fs::path dest = dir / "kept.bin";
  write_file(dest, bytes);
  std::atomic<bool> cancel{true};
  ProgressLog log;
  const int before = server().request_count();

  auto r = download_verified(server().url("/f/kept.bin"), dest, bytes.size(), sha256_of(bytes),
                             log.callback(), cancel, test_options());

  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(server().request_count(), before);
  EXPECT_EQ(log.calls, (decltype(log.calls){{3'000'000, 3'000'000}}));
}

TEST(DownloadVerified, DestOfTheRightLengthButAnotherDigestIsReplaced) {
  TempDir dir;
  const std::string bytes = random_bytes(50'000, 3);
  const std::string sha = serve("replace.bin", bytes);
  const fs::path dest = dir / "replace.bin";
  write_file(dest, random_bytes(50'000, 4));

  auto r = download_verified(server().url("/f/replace.bin"), dest, bytes.size(), sha, {}, no_cancel,
                             test_options());

  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read_file(dest), bytes);
}

TEST(DownloadVerified, RedirectChainsOfTenAreFollowedButNotEleven) {
  TempDir dir;
  const std::string bytes = random_bytes(10'000, 5);
  const std::string sha = serve("hops.bin", bytes);

  auto ten = download_verified(server().url("/redirect/10/hops.bin"), dir / "ten", bytes.size(),
                               sha, {}, no_cancel, test_options());
  ASSERT_TRUE(ten) << ten.error();
  EXPECT_EQ(read_file(dir / "ten"), bytes);

  const std::string url = server().url("/redirect/11/hops.bin");
  auto eleven =
      download_verified(url, dir / "eleven", bytes.size(), sha, {}, no_cancel, test_options());
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error(), "Download of " + url + " failed: Maximum (10) redirects followed");
  EXPECT_FALSE(fs::exists(dir / "eleven"));
  EXPECT_FALSE(fs::exists(dir / "eleven.part"));
}

// Each failing server behaviour: the message, and neither a ".part" nor a dest afterwards.
TEST(DownloadVerified, FailuresLeaveNothingBehind) {
  const std::string bytes = random_bytes(200'000, 6);
  const std::string sha = serve("fail.bin", bytes);
  const std::string size = std::to_string(bytes.size());
  struct Case {
    std::string query;
    std::string expected;  // "{url}" stands for the address
    std::string sha = "";  // the expected digest when not the file's own
  };
  const std::vector<Case> cases = {
      {"?status=404", "Download of {url} failed: The requested URL returned error: 404"},
      {"?status=503", "Download of {url} failed: The requested URL returned error: 503"},
      {"?status=204", "{url}: received 0 bytes instead of " + size},
      // A clean close before the end of a body without a length.
      {"?nolength=1&cut=150000", "{url}: received 150000 bytes instead of " + size},
      // A body shorter than its announced length.
      {"?cut=150000", "Download interrupted: transfer closed with 50000 bytes remaining to read"},
      {"", "{url}: the downloaded file does not match (SHA-256 " + sha + ")", std::string(64, '0')},
      // Digests are compared as lowercase text.
      {"", "{url}: the downloaded file does not match (SHA-256 " + sha + ")",
       [&] {
         std::string upper = sha;
         for (char& c : upper)
           c = static_cast<char>(std::toupper(c));
         return upper;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    TempDir dir;
    const std::string url = server().url("/f/fail.bin" + c.query);
    auto r = download_verified(url, dir / "out.bin", bytes.size(), c.sha.empty() ? sha : c.sha, {},
                               no_cancel, test_options());
    ASSERT_FALSE(r);
    std::string expected = c.expected;
    if (auto at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_EQ(r.error(), expected);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Only 400 to 599 are errors; any other final status delivers the file.
TEST(DownloadVerified, OnlyStatusesFrom400To599Fail) {
  const std::string bytes = random_bytes(3000, 14);
  const std::string sha = serve("codes.bin", bytes);
  for (const int code : {203, 299, 600, 999}) {
    SCOPED_TRACE(code);
    TempDir dir;
    auto r = download_verified(server().url("/f/codes.bin?code=" + std::to_string(code)),
                               dir / "out.bin", bytes.size(), sha, {}, no_cancel, test_options());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(dir / "out.bin"), bytes);
  }
  for (const int code : {400, 599}) {
    SCOPED_TRACE(code);
    TempDir dir;
    const std::string url = server().url("/f/codes.bin?code=" + std::to_string(code));
    auto r =
        download_verified(url, dir / "out.bin", bytes.size(), sha, {}, no_cancel, test_options());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Download of " + url +
                             " failed: The requested URL returned error: " + std::to_string(code));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Whatever sits at "<dest>.part" (the name earlier launchers wrote through) when a download starts
// is not the download's: it stays as it is, the download neither blocks on a FIFO nor writes where
// a link points, and `dest` ends up a regular file, also after a failure elsewhere.
TEST(DownloadVerified, WhateverSitsAtTheOldPartNameIsLeftAlone) {
  const std::string bytes = random_bytes(20'000, 15);
  const std::string sha = serve("part-in-the-way.bin", bytes);
  struct Case {
    std::string name;
    std::function<void(const fs::path& part, const fs::path& outside)> put;
  };
  const std::vector<Case> cases = {
      {"link to a file",
       [](const fs::path& part, const fs::path& outside) {
         write_file(outside, "outside");
         fs::create_symlink(outside, part);
       }},
      {"dangling link",
       [](const fs::path& part, const fs::path& outside) { fs::create_symlink(outside, part); }},
      {"fifo",
       [](const fs::path& part, const fs::path&) { ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0); }},
      {"a user's file", [](const fs::path& part, const fs::path&) { write_file(part, "mine"); }},
      {"folder", [](const fs::path& part, const fs::path&) { fs::create_directories(part); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path dest = dir / "downloads" / "a.tar.gz";
    const fs::path outside = dir / "elsewhere" / "victim";
    const fs::path part = fs::path(dest) += ".part";
    fs::create_directories(dest.parent_path());
    fs::create_directories(outside.parent_path());
    c.put(part, outside);
    const bool outside_existed = fs::exists(outside);
    const auto kind = fs::symlink_status(part).type();

    auto result = std::make_shared<std::expected<void, std::string>>();
    const std::string url = server().url("/f/part-in-the-way.bin");
    const std::size_t size = bytes.size();
    ASSERT_TRUE(testing_support::finishes_within(std::chrono::seconds(60), [=] {
      *result = download_verified(url, dest, size, sha, {}, no_cancel, test_options());
    })) << "the download hangs";
    ASSERT_TRUE(*result) << result->error();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dest)));
    EXPECT_EQ(read_file(dest), bytes);
    EXPECT_EQ(fs::symlink_status(part).type(), kind);
    EXPECT_EQ(fs::exists(outside), outside_existed);
    if (outside_existed) {
      EXPECT_EQ(read_file(outside), "outside");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dest.parent_path()), fs::directory_iterator()),
              2);
  }

  // A download that fails once its file is being written leaves the link's target alone too.
  TempDir dir;
  const fs::path dest = dir / "b.bin";
  write_file(dir / "victim", "outside");
  fs::create_symlink(dir / "victim", fs::path(dest) += ".part");
  auto r = download_verified(server().url("/f/part-in-the-way.bin"), dest, bytes.size(),
                             std::string(64, '0'), {}, no_cancel, test_options());
  ASSERT_FALSE(r);
  EXPECT_EQ(read_file(dir / "victim"), "outside");
  EXPECT_FALSE(fs::exists(dest));
}

// Two downloads to one name at once (two threads: the kernel's locks keep them apart as it does
// two processes): the one that comes second while the first writes fails at once with the clear
// text, the first ends whole, and nothing but the file is left.
TEST(DownloadVerified, ASecondDownloadToOneNameIsRefusedWhileTheFirstWrites) {
  const std::string bytes = random_bytes(200'000, 16);
  const std::string sha = serve("twice.bin", bytes);
  TempDir dir;
  const fs::path dest = dir / "twice.bin";
  auto first = std::make_shared<std::expected<void, std::string>>();
  std::thread slow([&] {
    *first = download_verified(server().url("/f/twice.bin?chunk=4096&interval=20"), dest,
                               bytes.size(), sha, {}, no_cancel, test_options());
  });
  // The first is writing once its temporary is there.
  const bool writing = testing_support::wait_until(
      [&] {
        for (const auto& e : fs::directory_iterator(dir.path())) {
          if (e.path().extension() == ".part") return true;
        }
        return false;
      },
      std::chrono::seconds(20));
  auto second = download_verified(server().url("/f/twice.bin"), dest, bytes.size(), sha, {},
                                  no_cancel, test_options());
  slow.join();
  ASSERT_TRUE(writing);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "twice.bin is being written by another process");
  ASSERT_TRUE(*first) << first->error();
  EXPECT_EQ(read_file(dest), bytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(DownloadVerified, UnreachableServerFailsAsARequestFailure) {
  TempDir dir;
  // A port that was just free; nothing listens there.
  const std::string url = "https://127.0.0.1:1/f/x";
  auto r =
      download_verified(url, dir / "x", 10, std::string(64, '0'), {}, no_cancel, test_options());
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), StartsWith("Download of " + url + " failed: Failed to connect"));
}

TEST(DownloadVerified, ServerThatSendsTooMuchIsStoppedEarly) {
  TempDir dir;
  const std::string bytes = random_bytes(100'000, 8);
  const std::string sha = serve("more.bin", bytes);
  ProgressLog log;
  // Fifty megabytes beyond the file, without a length: the client must not wait for them all.
  const std::string url = server().url("/f/more.bin?nolength=1&extra=50000000&chunk=65536");

  auto r = download_verified(url, dir / "more.bin", bytes.size(), sha, log.callback(), no_cancel,
                             test_options());

  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), StartsWith(url + ": received "));
  EXPECT_THAT(r.error(), HasSubstr(" bytes instead of 100000"));
  const std::uint64_t received = std::stoull(r.error().substr(url.size() + 11));
  EXPECT_GT(received, 100'000u);
  EXPECT_LT(received, 1'000'000u);
  for (const auto& [done, total] : log.calls)
    EXPECT_LE(done, total);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A folder at `dest`: the verified file cannot be put there; the failure names the file and no
// temporary is left.
TEST(DownloadVerified, DestThatIsAFolderFailsNamingIt) {
  TempDir dir;
  const std::string bytes = random_bytes(5000, 9);
  const std::string sha = serve("folder.bin", bytes);
  fs::create_directories(dir / "dest" / "inside");

  auto r = download_verified(server().url("/f/folder.bin"), dir / "dest", bytes.size(), sha, {},
                             no_cancel, test_options());

  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "dest: Is a directory (os error 21)");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(dir / "dest" / "inside"));
}

TEST(DownloadVerified, StallEndsWithTheConfiguredSecondsAlsoBeforeTheHead) {
  const std::string bytes = random_bytes(100'000, 10);
  const std::string sha = serve("stall.bin", bytes);
  // The server would go on after 30 s: far past the bound below, which leaves a busy machine room.
  for (const std::string query : {"?stall_after=30000&stall=30", "?head_delay=30"}) {
    SCOPED_TRACE(query);
    TempDir dir;
    const auto start = std::chrono::steady_clock::now();
    auto r = download_verified(server().url("/f/stall.bin" + query), dir / "s.bin", bytes.size(),
                               sha, {}, no_cancel, test_options(1s));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The download stalled for 1 seconds: check the connection and try again");
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 20s);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(DownloadVerified, SlowButSteadyTransferNeverStalls) {
  TempDir dir;
  const std::string bytes = random_bytes(8000, 11);
  const std::string sha = serve("slow.bin", bytes);
  // A piece every 400 ms for about 3 s, under a 1 s stall limit.
  auto r = download_verified(server().url("/f/slow.bin?chunk=1000&interval=400"), dir / "slow",
                             bytes.size(), sha, {}, no_cancel, test_options(1s));
  ASSERT_TRUE(r) << r.error();
}

// With the real 200 ms poll: a cancel ends the call soon, while data trickles in and while the
// server has not answered yet.
TEST(DownloadVerified, CancelEndsTheTransferWithinOnePoll) {
  const std::string bytes = random_bytes(400'000, 12);
  const std::string sha = serve("cancel.bin", bytes);
  struct Case {
    std::string query;
    bool trickles;  // bytes come in before the cancel; otherwise the server holds the answer
  };
  for (const Case& c : {Case{"?chunk=2000&interval=100", true}, Case{"?head_delay=40", false}}) {
    SCOPED_TRACE(c.query);
    TempDir dir;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> received{0};
    const int requests_before = server().request_count();
    std::chrono::steady_clock::time_point set_at;
    std::thread canceller([&] {
      testing_support::wait_until(
          [&] {
            return c.trickles ? received.load() > 0 : server().request_count() > requests_before;
          },
          20s);
      set_at = std::chrono::steady_clock::now();
      cancel.store(true);
    });
    components::DownloadOptions options = test_options();
    options.timings = {};  // the launcher's own timings
    auto r = download_verified(
        server().url("/f/cancel.bin" + c.query), dir / "c.bin", bytes.size(), sha,
        [&](std::uint64_t done, std::uint64_t) { received.store(done); }, cancel, options);
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Cancelled");
    // One poll is 200 ms; the bound leaves room for a machine whose cores are busy three times
    // over and still tells a cancel that waits for the transfer's end (20 s and more here).
    EXPECT_LT(ended - set_at, 8s);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(DownloadVerified, MessagesFollowTheItalianCatalogueWithTheSameNumbers) {
  ItalianActive italian;
  const std::string bytes = random_bytes(2000, 13);
  const std::string sha = serve("it.bin", bytes);
  TempDir dir;

  const std::string missing = server().url("/f/it.bin?status=404");
  auto r1 = download_verified(missing, dir / "a", 2000, sha, {}, no_cancel, test_options());
  ASSERT_FALSE(r1);
  EXPECT_EQ(r1.error(),
            "Download di " + missing + " non riuscito: The requested URL returned error: 404");

  const std::string empty = server().url("/f/it.bin?status=204");
  auto r2 = download_verified(empty, dir / "b", 2000, sha, {}, no_cancel, test_options());
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), empty + ": ricevuti 0 byte invece di 2000");

  auto r3 = download_verified(server().url("/f/it.bin?stall_after=0&stall=5"), dir / "c", 2000, sha,
                              {}, no_cancel, test_options(1s));
  ASSERT_FALSE(r3);
  EXPECT_EQ(r3.error(), "Download fermo da 1 secondi: controlla la connessione e riprova");

  std::atomic<bool> cancel{true};
  auto r4 = download_verified(server().url("/f/it.bin"), dir / "d", 2000, sha, {}, cancel,
                              test_options());
  ASSERT_FALSE(r4);
  EXPECT_EQ(r4.error(), "Annullato");
}

}  // namespace
}  // namespace components_test
