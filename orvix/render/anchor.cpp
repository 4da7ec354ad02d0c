// Keeps the library non-empty while its first files arrive.
namespace orvix { int render_library_anchor = 0; }
