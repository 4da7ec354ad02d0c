// Keeps the library non-empty while its first files arrive.
namespace orvix { int link_library_anchor = 0; }
