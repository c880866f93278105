#pragma once
// What the sanitizer build's leak check needs of the kest executable; in
// any other build these do nothing.
//
// The leak check runs when the process ends and counts a block as leaked
// when nothing it can still see points to it. A shared library unloaded
// before then (the window's close unloads the GL driver that SDL's renderer
// loaded) takes its globals with it, and the blocks they held, kept on
// purpose for the life of the process, would be reported with frames that
// have no names.

namespace kest {

// Keeps every shared library loaded now mapped until the process ends, so
// that what their globals hold stays reachable. Call it once the window is
// done with, before it closes. Main thread.
void keepLoadedLibrariesForLeakCheck();

}  // namespace kest
