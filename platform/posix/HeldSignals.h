#pragma once
// Inside the POSIX file layer: the signals that would end the process are
// held while a file is being replaced, so that it never ends with its
// temporary file left behind or the file half replaced.
namespace platform::posix {

// From here to the matching release, every signal whose default action
// ends the process and that can come from outside (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, ...) is held, and SIGXFSZ is
// ignored, so that a file-size limit makes the write fail (EFBIG) instead of
// killing the process. Calls nest.
void HoldTerminationSignals();
// Puts the actions back and delivers what was held, as it would have been.
void ReleaseTerminationSignals();

}  // namespace platform::posix
