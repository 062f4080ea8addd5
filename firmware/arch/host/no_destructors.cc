// A reset or a loss of power runs no destructors, so unloading the module must not either: an open
// file would be closed, with no kernel left to do it on. The compiler registers the destructor of
// each static through this function, which takes the place of the C library's within the module.

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" [[gnu::visibility("hidden")]] int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
