// Keeps the library non-empty while its first files arrive.
namespace orvix { int compiler_library_anchor = 0; }
