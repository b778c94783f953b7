#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/ascii_text.hpp"
#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"
#include "online/lobby.hpp"

namespace online {

namespace {

struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_body = 0;
  std::string body;
  // The head being read names a Location.
  bool head_has_location = false;
  // The head of the final reply has arrived: a failure from here on is the body's.
  bool head_done = false;
  bool too_large = false;
};

// libcurl follows redirects by itself and hands over the head of every reply on the way, so the
// final reply's head is told from those of the redirects here: a 3xx that names a Location is
// followed (304 never is), and an interim 1xx is not the reply either.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->head_has_location = false;
  } else if (base::text::starts_with_ascii_ci(line, "location:") &&
             line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos) {
    t->head_has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    const bool followed = code >= 300 && code < 400 && code != 304 && t->head_has_location;
    if (code >= 200 && !followed) t->head_done = true;
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  t->body.append(data, n);
  return n;
}

std::string message(std::string_view english, std::string_view e) {
  return i18n::fill(i18n::tr(english), {{"e", e}});
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

std::expected<std::vector<LobbyRoom>, std::string> fetch_lobby_rooms(
    std::string_view lobby_url, const LobbyClientOptions& options) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string("the HTTP client cannot be set up"));
  CURL* c = easy.get();

  Transfer t;
  t.curl = c;
  t.max_body = options.max_body;
  char error[CURL_ERROR_SIZE] = {};
  const std::string url = lobby_request_url(lobby_url);

  // The lobby is spoken to over http and https only, redirects included, as the download does.
  for (CURLoption only_http : {CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}) {
    if (CURLcode set = curl_easy_setopt(c, only_http, "http,https"); set != CURLE_OK) {
      return std::unexpected(std::string(curl_easy_strerror(set)));
    }
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quorvan");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (options.noproxy) curl_easy_setopt(c, CURLOPT_NOPROXY, options.noproxy->c_str());
  CURLcode set_url = curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  if (set_url != CURLE_OK) {
    return std::unexpected(
        message("The lobby cannot be reached: {e}", curl_easy_strerror(set_url)));
  }

  CURLcode done = curl_easy_perform(c);
  if (done != CURLE_OK) {
    std::string e = error[0] != '\0' ? std::string(error) : curl_easy_strerror(done);
    if (t.too_large) {
      e = "the answer is longer than " + std::to_string(options.max_body) + " bytes";
    }
    return std::unexpected(t.head_done ? message("Invalid answer from the lobby: {e}", e)
                                       : message("The lobby cannot be reached: {e}", e));
  }

  auto rooms = rooms_from_reply(t.body);
  if (!rooms)
    return std::unexpected(message("Invalid answer from the lobby: {e}", rooms.error().text()));
  return std::move(*rooms);
}

}  // namespace online
