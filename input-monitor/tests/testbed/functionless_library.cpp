// Test-only library that bears a desktop library's soname (libXi.so.6) and has none of its
// functions: found first through LD_LIBRARY_PATH, it stands for an installed library that lacks
// what the program calls.
extern "C" {
int qvFunctionlessLibrary = 0;
}
