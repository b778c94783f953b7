#include <curl/curl.h>
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "base/ascii_text.hpp"
#include "base/file_io.hpp"
#include "base/io_error.hpp"
#include "base/owned.hpp"
#include "base/temp_file.hpp"
#include "components/detail/sha256.hpp"
#include "components/download.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"

namespace components {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUserAgent = "Quorvan/0.1.0";
constexpr long kConnectTimeoutSeconds = 20;
constexpr long kMaxRedirects = 10;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string length_message(std::string_view url, std::uint64_t done, std::uint64_t size) {
  return i18n::fill(i18n::tr("{url}: received {done} bytes instead of {size}"),
                    {{"url", url}, {"done", std::to_string(done)}, {"size", std::to_string(size)}});
}

std::string request_failed(std::string_view url, std::string_view error) {
  return i18n::fill(i18n::tr("Download of {url} failed: {e}"), {{"url", url}, {"e", error}});
}

// Everything the transfer's callbacks share with the loop that drives it.
struct Transfer {
  Transfer(std::string_view url, const std::filesystem::path& dest, std::uint64_t size,
           const DownloadProgress& progress, const std::atomic<bool>& cancel, CURL* easy)
      : url(url), dest(dest), size(size), progress(progress), cancel(cancel), easy(easy) {}

  std::string_view url;
  const std::filesystem::path& dest;
  std::uint64_t size;
  const DownloadProgress& progress;
  const std::atomic<bool>& cancel;
  CURL* easy;

  // The transfer's own temporary beside `dest`; removed when the transfer fails, whatever way.
  std::optional<base::TempFile> file;
  Sha256 sha;
  std::uint64_t done = 0;
  // The final response's head has arrived: later failures interrupt the body.
  bool head_done = false;
  // The response whose head is being read names a Location, so libcurl follows it.
  bool redirects = false;
  Clock::time_point last_activity = Clock::now();
  // Why a callback stopped the transfer, in the words the caller gets.
  std::optional<std::string> stopped;

  // A file of this download's own under a name of its own (base::TempFile): another download to
  // the same name never writes into it or replaces it, nor this one another's.
  bool create_part() {
    auto temp = base::TempFile::create(dest.parent_path(), ".part", 0666);
    if (!temp) {
      stopped = temp.error().about(dest.filename().native()).text();
      return false;
    }
    file.emplace(std::move(*temp));
    return true;
  }

  // Writes all of `bytes` to the temporary file.
  bool write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(file->fd(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        stopped = base::IoError::from_errno(errno).about(dest.filename().native()).text();
        return false;
      }
      if (n == 0) {
        stopped = "failed to write whole buffer";
        return false;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
  }

  // One header line, or the empty line that ends a head.
  bool on_header(std::string_view line) {
    last_activity = Clock::now();
    if (head_done) return true;  // trailers
    if (base::text::starts_with_ascii_ci(line, "http/")) {
      redirects = false;
    } else if (base::text::starts_with_ascii_ci(line, "location:")) {
      redirects = true;
    } else if (line == "\r\n" || line == "\n") {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      // An informational head is followed by the real one and a followed redirect by the next
      // response. Only 400 to 599 are errors (libcurl's FAILONERROR would also fail 600 and
      // above), worded as libcurl words them.
      if (status >= 400 && status <= 599) {
        stopped =
            request_failed(url, "The requested URL returned error: " + std::to_string(status));
        return false;
      }
      const bool followed = status >= 300 && status < 400 && redirects;
      if (status >= 200 && !followed) {
        head_done = true;
        return create_part();
      }
    }
    return true;
  }

  // One piece of the body.
  bool on_body(std::span<const std::uint8_t> piece) {
    last_activity = Clock::now();
    if (cancel.load()) {
      stopped = std::string(i18n::tr("Cancelled"));
      return false;
    }
    if (!file && !create_part()) return false;
    if (!write_all(piece)) return false;
    sha.update(piece);
    done += piece.size();
    if (progress) progress(std::min(done, size), size);
    // A server that sends more than the file is stopped here, before it fills the disk.
    if (done > size) {
      stopped = length_message(url, done, size);
      return false;
    }
    return true;
  }
};

size_t header_callback(char* data, size_t item, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = item * count;
  return t->on_header(std::string_view(data, n)) ? n : 0;
}

size_t write_callback(char* data, size_t item, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = item * count;
  if (n == 0) return 0;
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data), n);
  return t->on_body(bytes) ? n : 0;
}

std::string client_error(CURLcode code, const char* buffer) {
  if (buffer != nullptr && buffer[0] != '\0') return buffer;
  return curl_easy_strerror(code);
}

std::string interrupted(std::string_view error) {
  return i18n::fill(i18n::tr("Download interrupted: {e}"), {{"e", error}});
}

std::string stalled(std::chrono::seconds limit) {
  return i18n::fill(
      i18n::tr("The download stalled for {s} seconds: check the connection and try again"),
      {{"s", std::to_string(limit.count())}});
}

// Sets every option of the client; the first one refused ends with libcurl's text.
CURLcode configure(CURL* easy, const std::string& url, Transfer& transfer, char* error_buffer,
                   const HttpOptions& http) {
  const auto set = [&](CURLoption option, auto value) {
    return curl_easy_setopt(easy, option, value);
  };
  CURLcode rc = CURLE_OK;
  const auto step = [&rc](CURLcode result) {
    if (rc == CURLE_OK) rc = result;
  };
  step(set(CURLOPT_ERRORBUFFER, error_buffer));
  step(set(CURLOPT_URL, url.c_str()));
  step(set(CURLOPT_PROTOCOLS_STR, "http,https"));
  step(set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  step(set(CURLOPT_USERAGENT, kUserAgent));
  step(set(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
  step(set(CURLOPT_FOLLOWLOCATION, 1L));
  step(set(CURLOPT_MAXREDIRS, kMaxRedirects));
  step(set(CURLOPT_NOSIGNAL, 1L));
  // A proxy's own answer to CONNECT is not the file's head.
  step(set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  step(set(CURLOPT_HEADERFUNCTION, header_callback));
  step(set(CURLOPT_HEADERDATA, &transfer));
  step(set(CURLOPT_WRITEFUNCTION, write_callback));
  step(set(CURLOPT_WRITEDATA, &transfer));
  if (http.extra_ca_file) step(set(CURLOPT_CAINFO, http.extra_ca_file->c_str()));
  if (http.noproxy) step(set(CURLOPT_NOPROXY, http.noproxy->c_str()));
  return rc;
}

}  // namespace

std::expected<base::TempFile, std::string> download_file(
    std::string_view url, const std::filesystem::path& dest, std::uint64_t size,
    std::string_view sha256, const DownloadProgress& progress, const std::atomic<bool>& cancel,
    const DownloadOptions& options) {
  global_init();
  EasyHandle easy(curl_easy_init());
  MultiHandle multi(curl_multi_init());
  if (!easy || !multi) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));

  Transfer transfer(url, dest, size, progress, cancel, easy.get());
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string url_text(url);
  if (CURLcode rc = configure(easy.get(), url_text, transfer, error_buffer, options.http);
      rc != CURLE_OK) {
    return std::unexpected(std::string(curl_easy_strerror(rc)));
  }

  if (CURLMcode rc = curl_multi_add_handle(multi.get(), easy.get()); rc != CURLM_OK) {
    return std::unexpected(std::string(curl_multi_strerror(rc)));
  }
  // Detached before the handles go, whatever way the loop ends.
  struct Detach {
    CURLM* multi;
    CURL* easy;
    ~Detach() { curl_multi_remove_handle(multi, easy); }
  } detach{multi.get(), easy.get()};

  const auto stall = std::chrono::duration_cast<Clock::duration>(options.timings.stall);
  transfer.last_activity = Clock::now();
  std::optional<CURLcode> result;
  while (!result) {
    // The flag is read before every round, so it is seen while connecting, while waiting for the
    // head and between pieces, at the latest one poll interval after it was set.
    if (cancel.load()) return std::unexpected(std::string(i18n::tr("Cancelled")));

    int running = 0;
    const CURLMcode rc = curl_multi_perform(multi.get(), &running);
    if (transfer.stopped) return std::unexpected(*transfer.stopped);
    if (rc != CURLM_OK) {
      const std::string error = curl_multi_strerror(rc);
      return std::unexpected(transfer.head_done ? interrupted(error) : request_failed(url, error));
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result) break;

    const auto idle = Clock::now() - transfer.last_activity;
    if (idle >= stall) return std::unexpected(stalled(options.timings.stall));
    const auto until_stall = std::chrono::ceil<std::chrono::milliseconds>(stall - idle);
    const auto wait = std::min<std::chrono::milliseconds>(options.timings.cancel_poll, until_stall);
    curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::max<long>(wait.count(), 1)),
                    nullptr);
  }

  if (transfer.stopped) return std::unexpected(*transfer.stopped);
  if (*result != CURLE_OK) {
    const std::string error = client_error(*result, error_buffer);
    return std::unexpected(transfer.head_done ? interrupted(error) : request_failed(url, error));
  }
  // A body that never had a piece (status 204, an empty file) still leaves its file behind.
  if (!transfer.file && !transfer.create_part()) {
    return std::unexpected(*transfer.stopped);
  }
  if (transfer.done != size) return std::unexpected(length_message(url, transfer.done, size));

  const std::string got = sha256_hex(transfer.sha.finish());
  if (got != sha256) {
    return std::unexpected(
        i18n::fill(i18n::tr("{url}: the downloaded file does not match (SHA-256 {got})"),
                   {{"url", url}, {"got", got}}));
  }
  return std::move(*transfer.file);
}

}  // namespace components
