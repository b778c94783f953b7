#include "components/detail/download_progress.hpp"

#include <string_view>

#include "i18n/placeholders.hpp"
#include "i18n/tr.hpp"

namespace components {

void report_download_progress(DownloadProgressState& state, std::uint64_t done,
                              std::uint64_t total) {
  const auto now = state.clock();
  // A clock reading before the last report (now < last) is skipped as well.
  if (done != total && now < state.last + state.interval) return;
  state.last = now;

  const std::string done_mb = std::to_string(done / 1'000'000);
  const std::string total_mb = std::to_string(total / 1'000'000);
  std::string detail = i18n::fill(i18n::tr("Downloading from Corvalis: {done} of {total} MB"),
                                  {{"done", done_mb}, {"total", total_mb}});
  // The share first, so a finished download reports exactly 0.9; an empty file is finished at
  // once.
  const double fraction =
      total == 0 ? 0.9 : 0.9 * (static_cast<double>(done) / static_cast<double>(total));
  if (state.step) state.step(std::move(detail), fraction);
}

}  // namespace components
