#pragma once

// libindi's tty_connect claims the line for this process alone (TIOCEXCL),
// and the claim belongs to the line, not to the process: on a line whose far
// end stays open (a pseudo-terminal, the simulated unit, a network serial
// bridge) it outlives the close and even the process, and no user but root
// can open the line again. The claim on the open line is given back whenever
// the driver closes it, and however the driver ends where it still can: at
// exit (indiserver gone: end of input) and on a signal that ends it.

// The line the driver has open and claimed.
void HoldLineClaim(int fd);

// Gives the claim back before the line closes.
void ReleaseLineClaim(int fd);
