#pragma once

namespace qvdev {

// Makes SIGINT, SIGTERM and SIGHUP end the driver as they did, but only after the programs of the
// work it runs (a preparation's setup tool, an installation's `tar`) have been ended as the
// launcher's exit ends them (lib::end_work_on_exit): a thread of its own takes the signal, ends
// them, then lets the signal end the process, whose status still tells it. Engines and a hosted
// room's server are left running, as before. Main thread, before any other thread starts: the
// others inherit the blocked signals, so none of them takes one in its place.
void end_work_on_quit_signals();

// Right before the driver ends by itself. Once a quit signal has been taken, the work may have
// ended only because that signal's thread killed its programs: the driver then waits for the
// signal to end it, so that its status is the signal's and the launcher log has the line of the
// programs ended, rather than ending with 0 halfway through.
void stay_while_quitting();

}  // namespace qvdev
