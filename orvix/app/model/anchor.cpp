// Keeps the library non-empty while its first files arrive.
namespace orvix { int model_library_anchor = 0; }
