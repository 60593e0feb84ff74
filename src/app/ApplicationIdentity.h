#pragma once

// The program's name and version as --version shows them, and the name of its
// menu entry, by which Wayland compositors and docks match the window to it.
void SetApplicationIdentity();
