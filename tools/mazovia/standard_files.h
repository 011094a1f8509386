// Standard input, output and error as the program finds them, and standard
// output as it leaves it.
#pragma once

namespace mazovia {

// A standard file that was closed at start is opened on /dev/null the wrong
// way round: no file that the run opens takes its number (the output must not
// become standard input, nor the messages go into it), and using it fails as
// it would have failed closed. False when even that cannot be done.
bool occupyClosedStandardFiles();

// Makes what is printed through stdio (--help, --version) fail the run when
// it cannot be written: such a failure shows only at the flush at exit.
void checkStandardOutputAtExit();

}  // namespace mazovia
