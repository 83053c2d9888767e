/* Linked into every program of the sanitizer build.
 *
 * The leak check at exit scans each thread's thread-local blocks. For the blocks of a module
 * loaded after start-up it keeps bounds it guessed when the block was first used: a block whose
 * address lies 16 bytes past a page start is taken for an old C library's layout and the
 * allocator's own chunk header is read as the bounds. The scan then reads a wild address and the
 * check dies ("Tracer caught signal 11") after every test passed; which program meets it depends
 * only on where the allocator happens to place a small block (libjpeg's, loaded with the JPEG
 * module, is one). The C library here allocates those blocks with malloc from the dynamic loader,
 * and the leak check already counts what the loader allocates as reachable and scans it, so the
 * guess adds nothing: it is turned off. */
const char* __asan_default_options(void);
const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
