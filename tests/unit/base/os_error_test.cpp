#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>

#include "base/io_error.hpp"

namespace {

TEST(OsErrorText, IsEnglishWithTheNumberWhateverTheLocale) {
  // The process locale must not leak into error texts; the set-up script installs Italian, whose
  // libc messages would read "File o directory non esistente".
  ASSERT_NE(setlocale(LC_ALL, "it_IT.UTF-8"), nullptr) << "the it_IT.UTF-8 locale is not installed";
  EXPECT_EQ(base::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(base::IoError::from_errno(ENOTDIR).text(), "Not a directory (os error 20)");
  setlocale(LC_ALL, "C");
  EXPECT_EQ(base::IoError::unexpected_eof().text(), "failed to fill whole buffer");
}

}  // namespace
