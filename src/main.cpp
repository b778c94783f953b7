#include "app/run_app.hpp"

// The launcher's entry: everything happens inside run_app, which ends the process.
int main() {
  app::run_app();
}
